// The restore's swap of the database file: killed at any step it leaves a database at the path;
// when a step fails, the live database stays where it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/database_swap.h"
#include "host_test_support.h"

namespace livrexa::host {
namespace {
using namespace livrexa::test;
namespace fs = std::filesystem;

class DatabaseSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(database, "banco antigo");
    WriteFileBytes(restored, "banco restaurado");
    WriteFileBytes(old, "Livrexa.old de antes");
  }
  void Swap(const std::function<void(TSwapStep)>& reached = {}) {
    SwapInRestoredDatabase(
        database, restored, old, [this](const std::string& e) { log.push_back(e); }, {}, reached);
  }

  TTempFolder home{"swap"};
  std::string database = home.text() + "Livrexa.FDB";
  std::string restored = home.text() + ".Livrexa.FDB.restaurando";
  std::string old = home.text() + "Livrexa.old";
  std::vector<std::string> log;
};

TEST_F(DatabaseSwap, TheRestoredFileTakesThePathAndTheLiveOneBecomesLivrexaOld) {
  Swap();
  EXPECT_EQ(ReadFileBytes(database), "banco restaurado");
  EXPECT_EQ(ReadFileBytes(old), "banco antigo");
  EXPECT_FALSE(fs::exists(restored));
  EXPECT_EQ(log, (std::vector<std::string>{"Arquivo Livrexa.old excluído com sucesso.",
                                           "Arquivo " + database + " renomeado com sucesso."}));
}

// A process killed (SIGKILL) right after each step: the next start finds the old database or the
// new one at the path, never none.
TEST_F(DatabaseSwap, KilledAfterAnyStepTheDatabasePathStillHoldsADatabase) {
  struct Case {
    TSwapStep step;
    const char* expected;
  } cases[] = {{TSwapStep::OldRemoved, "banco antigo"},
               {TSwapStep::OldKept, "banco antigo"},
               {TSwapStep::Replaced, "banco restaurado"}};
  for (const Case& c : cases) {
    SetUp();
    const pid_t child = fork();
    if (child == 0) {
      Swap([&](TSwapStep reached) {
        if (reached == c.step) raise(SIGKILL);
      });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << static_cast<int>(c.step);
    EXPECT_EQ(ReadFileBytes(database), c.expected) << static_cast<int>(c.step);
    // What is left is enough for the next restore to run again.
    if (c.step != TSwapStep::Replaced) {
      Swap();
      EXPECT_EQ(ReadFileBytes(database), "banco restaurado");
      EXPECT_EQ(ReadFileBytes(old), "banco antigo");
    }
  }
}

TEST_F(DatabaseSwap, WhenTheLiveFileCannotBeKeptNothingMoves) {
  old = home.text() + "sem-pasta/Livrexa.old";
  try {
    Swap();
    FAIL() << "the swap went on without keeping the live database";
  } catch (const LivrexaError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Não foi possível renomear " + database + " para " + old + ": ", 0),
              0u)
        << e.what();
  }
  EXPECT_EQ(ReadFileBytes(database), "banco antigo");
  EXPECT_EQ(ReadFileBytes(restored), "banco restaurado") << "left for the caller to remove";
}

TEST_F(DatabaseSwap, WhenTheRestoredFileCannotTakeThePathTheLiveOneStaysAndLivrexaOldGoes) {
  fs::remove(restored);
  try {
    Swap();
    FAIL() << "a missing restored file was put in place";
  } catch (const LivrexaError& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("Não foi possível colocar o banco restaurado em " + database + ": ", 0),
        0u)
        << e.what();
  }
  EXPECT_EQ(ReadFileBytes(database), "banco antigo");
  EXPECT_FALSE(fs::exists(old)) << "the second name of the live file goes again";
}

// Livrexa.old on another file system than the database (the home elsewhere): a copy stands in
// for the link, and the live file never leaves its path.
TEST_F(DatabaseSwap, LivrexaOldOnAnotherFileSystemIsACopy) {
  struct stat here {
  }, there{};
  if (stat(home.text().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  old = "/dev/shm/livrexa-swap-" + std::to_string(getpid()) + ".old";
  Swap();
  EXPECT_EQ(ReadFileBytes(database), "banco restaurado");
  EXPECT_EQ(ReadFileBytes(old), "banco antigo");
  fs::remove(old);
}

}  // namespace
}  // namespace livrexa::host
