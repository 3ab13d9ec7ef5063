/*
 * Runs the daily backup and the restore through gbak child processes and reports each step through
 * the log callback. A backup passes through MakeBackup, a row count on the background thread,
 * StartBackup, FinishBackup, VerifyBackup with a trial restore and counts on the waiter thread,
 * and then CheckBackup. Each stage hands over to the next by posting to the host thread, and one
 * TBackupRun shared_ptr carries the state along the way. A restore runs gbak into a temporary
 * file, then ReplaceDatabase checks it and swaps it in. Every branch ends by calling the caller's
 * done callback.
 */
#include "host/backup_routines.h"

#include <cstdint>
#include <exception>

#include "host/backup_files.h"
#include "host/database_swap.h"
#include "rest/wire/errors.h"
#include "rest/wire/wire_consts.h"

namespace livrexa::host {
namespace fs = std::filesystem;

namespace {

// An empty path, or a check that fails with an error, counts as absent. Unlike RegularFileExists,
// any kind of entry counts as present here.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

bool RegularFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Only a regular file is removed, so a folder at that path is left alone, and errors are ignored.
void RemoveFile(const std::string& path) {
  std::error_code ec;
  if (RegularFileExists(path)) fs::remove(path, ec);
}

// Below this, a folder whose backup failed counts as full.
constexpr uintmax_t kFullFolderBytes = 1u << 20;

// When the space cannot be read, the largest value is returned, so that folder is never taken to
// be full.
uintmax_t FreeBytes(const fs::path& folder) {
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  return ec ? UINTMAX_MAX : space.available;
}

// Joins the lines with CR, the separator LogFailure splits on: {"a", "b"} gives "a\rb", and no
// lines give an empty text.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\r") + line;
  return text;
}

}  // namespace

TBackupRoutines::TBackupRoutines(fs::path home, THostThread& thread, const TClock& clock, TLog log,
                                 TBackupTools tools)
    : home_(std::move(home)),
      thread_(thread),
      clock_(clock),
      log_(std::move(log)),
      tools_(std::move(tools)) {}

// Logs the head with the current date and time, then each CR-separated piece of the message as its
// own entry, then the tail. A message of "x\ry" makes four entries in all.
void TBackupRoutines::LogFailure(const std::string& head, const std::string& message,
                                 const std::string& tail) {
  log_(head + DateTimeText(clock_.Now()));
  size_t start = 0;
  for (;;) {
    size_t cr = message.find('\r', start);
    log_(message.substr(start, cr - start));
    if (cr == std::string::npos) break;
    start = cr + 1;
  }
  log_(tail);
}

// State of one backup, shared by callbacks on the background, waiter and host threads. The
// shared_ptr keeps it alive until the last of those callbacks has run.
struct TBackupRoutines::TBackupRun {
  std::string database, file1, file2;
  int diasBackup = 0;
  TDone done;
  std::optional<TRowCounts> before;  // the live database just before gbak started
  bool made = false;                 // gbak wrote file 1
  bool copied = false;               // file 2 is a copy of it
};

// When useDatabase throws, no gbak is started and the run ends at once. Otherwise the run
// continues either straight to StartBackup or through the row count.
void TBackupRoutines::MakeBackup(const std::string& database, const std::string& file1,
                                 const std::string& file2, int diasBackup, TDone done) {
  auto run = std::make_shared<TBackupRun>();
  run->database = database;
  run->file1 = file1;
  run->file2 = file2;
  run->diasBackup = diasBackup;
  run->done = std::move(done);
  try {
    if (tools_.useDatabase) tools_.useDatabase(database);
  } catch (const std::exception& e) {
    LogFailure("Erro no backup - ", e.what(), "*** Erro no Backup ***");
    return EndBackup(*run);
  }
  if (!tools_.countRows) return StartBackup(run);
  // The rows before the backup: a table that changes while gbak runs may differ from the count
  // after it (see CompareRowCounts).
  background_.Run([this, run] {
    try {
      run->before = tools_.countRows(run->database);
    } catch (const std::exception&) {
      // The count after gbak then stands alone; if the database cannot be read, that one fails too.
    }
    // Returns to the host thread before gbak starts, even when the count threw and before stays
    // empty.
    thread_.Post([this, run] { StartBackup(run); });
  });
}

void TBackupRoutines::StartBackup(std::shared_ptr<TBackupRun> run) {
  try {
    // Only the backup passes backupMinimumWait; the verification and the restore pass zero.
    children_.Start(tools_.gbakProgram, GbakBackupArgs(run->database, run->file1), tools_.gbakEnvironment,
                    tools_.backupMinimumWait, [this, run](int exitStatus, const std::string& errorOutput) {
                      // FinishBackup and what follows run on the host thread. Without countRows
                      // there is nothing to compare, so the backup ends unverified and
                      // CheckBackup, the only place old backups are pruned, never runs.
                      thread_.Post([this, run, exitStatus, errorOutput] {
                        FinishBackup(*run, exitStatus, errorOutput);
                        if (run->made && tools_.countRows)
                          VerifyBackup(run);
                        else
                          EndBackup(*run);
                      });
                    });
  } catch (const std::exception& e) {
    LogFailure("Erro no backup - ", e.what(), "*** Erro no Backup ***");
    EndBackup(*run);
  }
}

void TBackupRoutines::EndBackup(TBackupRun& run) {
  if (run.done) run.done();
}

void TBackupRoutines::FinishBackup(TBackupRun& run, int exitStatus, const std::string& errorOutput) {
  const std::string& file1 = run.file1;
  const std::string& file2 = run.file2;
  try {
    // gbak says nothing on standard error when its file cannot grow (it asks for another volume
    // on standard output instead): a folder left without room is the reason to log.
    bool full = false;
    if (exitStatus != 0) {
      // The threshold is 1048576 bytes, and the space is measured before the partial file is
      // removed, so the folder is judged as gbak left it.
      full = FreeBytes(fs::path(file1).parent_path()) < kFullFolderBytes;
      // A gbak that failed half-way may leave part of a backup: that is not the day's backup.
      RemoveFile(file1);
    }
    if (FileExists(file1)) {
      run.made = true;
      log_("*** Backup 1 Concluído para  " + file1);
    } else {
      log_("*** Backup não foi gerado em " + file1);
      for (const auto& line : GbakFailureLines(exitStatus, errorOutput)) log_(line);
      if (full)
        log_("*** A pasta de destino do backup está sem espaço livre: " +
             fs::path(file1).parent_path().string());
    }
    // A blank second folder means no copy. With copy_options::none the copy fails if file2 already
    // exists, and no copy is tried when file1 is missing.
    if (!Trim(file2).empty()) {
      std::error_code ec;
      bool copied = FileExists(file1) && fs::copy_file(file1, file2, fs::copy_options::none, ec) && !ec;
      if (copied)
        log_("*** Backup 2 Concluído para " + file2);
      else
        log_("*** Erro ao copiar o backup para 2ª pasta: " + file2);
      // CheckBackup prunes the second folder only when this copy succeeded.
      run.copied = copied;
    }
  } catch (const std::exception& e) {
    LogFailure("Erro no backup - ", e.what(), "*** Erro no Backup ***");
  }
}

void TBackupRoutines::VerifyBackup(std::shared_ptr<TBackupRun> run) {
  const std::string temp = VerificationPath(tools_.verificationFolder, run->file1);
  try {
    RemoveFile(temp);  // left by a check that was cut off
    children_.Start(
        tools_.gbakProgram, GbakVerifyArgs(run->file1, temp), tools_.gbakEnvironment,
        std::chrono::milliseconds(0), [this, run, temp](int exitStatus, const std::string& errorOutput) {
          // On the waiter thread: the counts may take a while on a large database.
          std::string failure;
          TRowCounts restored, after;
          if (exitStatus != 0) {
            failure =
                "o gbak não restaurou o backup: " + JoinLines(GbakFailureLines(exitStatus, errorOutput));
          } else {
            try {
              restored = tools_.countRows(temp);
            } catch (const std::exception& e) {
              failure = std::string("o backup restaurado não abre: ") + e.what();
            }
          }
          // The restored copy is removed whatever happened above and before the live count, so a
          // failed count does not leave it behind.
          RemoveFile(temp);
          if (failure.empty()) {
            try {
              after = tools_.countRows(run->database);
            } catch (const std::exception& e) {
              failure = std::string("não foi possível contar os registros do banco de dados: ") + e.what();
            }
          }
          // Everything is captured by value; the check and the end of the run happen on the host
          // thread.
          thread_.Post([this, run, failure, after, restored] {
            CheckBackup(*run, failure, after, restored);
            EndBackup(*run);
          });
        });
  } catch (const std::exception& e) {
    // Start itself failed: nothing was restored, so the temporary file is removed and the backup
    // ends unchecked.
    RemoveFile(temp);
    log_(kBackupNotVerified + std::string(e.what()));
    EndBackup(*run);
  }
}

void TBackupRoutines::CheckBackup(TBackupRun& run, const std::string& failure, const TRowCounts& after,
                                  const TRowCounts& restored) {
  // A failure from the restore or from the counts takes the place of the comparison. An empty
  // difference means the counts agree.
  std::string difference = failure.empty() ? CompareRowCounts(run.before, after, restored) : failure;
  if (!difference.empty()) {
    // One entry; lines of gbak's or the engine's text joined on it.
    for (char& c : difference)
      if (c == '\r' || c == '\n') c = ' ';
    log_(kBackupNotVerified + difference);
    return;
  }
  log_(BackupVerifiedText(restored));
  // Old backups are pruned only after a verified backup and only when diasBackup is positive; zero
  // or a negative number keeps them all.
  if (run.diasBackup <= 0) return;
  DeleteOldBackups(fs::path(run.file1).parent_path().string(), run.diasBackup, run.file1);
  if (run.copied) DeleteOldBackups(fs::path(run.file2).parent_path().string(), run.diasBackup, run.file2);
}

void TBackupRoutines::DeleteOldBackups(const std::string& folder, int keep, const std::string& newest) {
  for (const fs::path& old : DailyBackupsBeyond(folder, keep, newest)) {
    std::error_code ec;
    if (fs::remove(old, ec) && !ec)
      log_("Backup antigo excluído: " + old.string());
    else
      log_("*** Erro ao excluir o backup antigo " + old.string() + ": " + ec.message());
  }
}

void TBackupRoutines::RestoreBackup(const std::string& database, const std::string& backupFile,
                                    TRestoreDone done) {
  // Logs the message and passes it to done. A non-empty text tells the caller the restore failed,
  // while success passes an empty one.
  auto fail = [this, done](const std::string& message) {
    LogFailure("Erro no restore - ", message, "*** Erro no restore ***");
    if (done) done(message);
  };
  if (Trim(database).empty())
    return fail("O nome do banco de dados não está informado na configuração do servidor.");
  std::string temp = RestoreTempPath(database);
  try {
    RemoveFile(temp);  // left by a run of this process that was cut off
    children_.Start(
        tools_.gbakProgram, GbakRestoreArgs(backupFile, temp), tools_.gbakEnvironment,
        std::chrono::milliseconds(0),
        [this, database, backupFile, temp, done, fail](int exitStatus, const std::string& errorOutput) {
          // On the host thread. Any throw from ReplaceDatabase removes the temporary file, which
          // the swap leaves behind on failure, and reports the exception's text.
          thread_.Post([this, database, backupFile, temp, done, fail, exitStatus, errorOutput] {
            try {
              ReplaceDatabase(database, backupFile, temp, exitStatus, errorOutput);
            } catch (const std::exception& e) {
              RemoveFile(temp);
              return fail(e.what());
            }
            if (done) done("");
          });
        });
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void TBackupRoutines::ReplaceDatabase(const std::string& database, const std::string& backupFile,
                                      const std::string& temp, int exitStatus,
                                      const std::string& errorOutput) {
  if (exitStatus != 0) {
    // A sentence about a newer backup, when there is one, comes first, followed by gbak's lines,
    // all separated by CR for LogFailure.
    const std::string newer = BackupVersionMessage(errorOutput);
    throw LivrexaError((newer.empty() ? "" : newer + "\r") +
                       JoinLines(GbakFailureLines(exitStatus, errorOutput)));
  }
  if (!RegularFileExists(temp))
    throw LivrexaError("O gbak não gerou o banco de dados restaurado " + temp + ".");
  // checkDatabase may throw to refuse the restored file before the live database is touched.
  if (tools_.checkDatabase) tools_.checkDatabase(temp);

  // Pooled connections keep the file open; they must go before the file does.
  SwapInRestoredDatabase(database, temp, OldDatabasePath(home_), log_, tools_.emptyConnectionPool);
  log_("Arquivo " + backupFile + " restaurado com sucesso.");
}

}  // namespace livrexa::host
