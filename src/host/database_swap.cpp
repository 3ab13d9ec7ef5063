#include "host/database_swap.h"

#include <filesystem>
#include <system_error>

#include "rest/wire/errors.h"

namespace livrexa::host {
namespace fs = std::filesystem;

namespace {

bool RegularFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// A second name for the live file, or a copy where a link cannot be made (another file system).
// Empty on success, else the reason.
std::string KeepAs(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (!ec) return "";
  const std::string reason = ec.message();
  std::error_code copy_ec;
  if (fs::copy_file(from, to, fs::copy_options::none, copy_ec) && !copy_ec) return "";
  fs::remove(to, ec);  // a partial copy
  return copy_ec ? copy_ec.message() : reason;
}

}  // namespace

void SwapInRestoredDatabase(const std::string& database, const std::string& restored, const std::string& old,
                            const std::function<void(const std::string&)>& log,
                            const std::function<void()>& release,
                            const std::function<void(TSwapStep)>& reached) {
  const auto step = [&](TSwapStep s) {
    if (reached) reached(s);
  };
  std::error_code ec;
  if (RegularFileExists(old)) fs::remove(old, ec);
  if (fs::exists(old, ec)) throw LivrexaError("Não foi possível excluir " + old + ".");
  log("Arquivo Livrexa.old excluído com sucesso.");
  step(TSwapStep::OldRemoved);
  if (release) release();

  const bool hadDatabase = RegularFileExists(database);
  if (hadDatabase) {
    const std::string reason = KeepAs(database, old);
    if (!reason.empty())
      throw LivrexaError("Não foi possível renomear " + database + " para " + old + ": " + reason);
    log("Arquivo " + database + " renomeado com sucesso.");
  }
  step(TSwapStep::OldKept);

  // One rename: the path goes from the old file to the new one at once.
  fs::rename(restored, database, ec);
  if (ec) {
    // The live database never left its path; its second name goes again.
    std::error_code ignored;
    if (hadDatabase) fs::remove(old, ignored);
    throw LivrexaError("Não foi possível colocar o banco restaurado em " + database + ": " + ec.message());
  }
  step(TSwapStep::Replaced);
}

}  // namespace livrexa::host
