// The database's disk fills up under the server: the save that needs the space fails with the
// engine's message, what was committed before stays, and once space is freed the next save works
// without a restart.

#include <gtest/gtest.h>

#include "catalogue/test_holdings_rows.h"
#include "support/small_file_system.h"

namespace livrexa::test {
namespace {

class DiskFull : public HoldingsTest {
 protected:
  void SetUp() override {
    HoldingsTest::SetUp();
    const uint64_t size = std::filesystem::file_size(database_);
    disk_ = std::make_unique<TSmallFileSystem>(size + (4u << 20));
    if (!disk_->SkipReason().empty()) GTEST_SKIP() << disk_->SkipReason();
    const std::filesystem::path moved = disk_->Path() / "Livrexa.FDB";
    std::filesystem::copy_file(database_, moved);
    TFbPool::Shared().Clear();
    database_ = moved;
    host_.SetLocalDB(moved.string());
  }
  void TearDown() override {
    HoldingsTest::TearDown();  // the engine lets the file go before the file system goes
    TFbPool::Shared().Clear();
    disk_.reset();
  }
  std::unique_ptr<TSmallFileSystem> disk_;
};

TEST_F(DiskFull, TheSaveFailsWithTheEnginesMessageNothingIsLostAndSpaceFreedIsUsedAgain) {
  const int before = NewHolding({.Titulo = "Antes do disco cheio"}, {1}, {{"Capítulo 1", 3}}, "foto pequena");
  ASSERT_GT(before, 0);
  disk_->Fill();
  ASSERT_LT(disk_->Available(), 64u * 1024);

  const std::string photo(2u << 20, 'f');  // needs new pages the disk has no room for
  const std::string reply = Save({.Titulo = "Com o disco cheio"}, {1}, {}, photo).Resposta();
  EXPECT_EQ(reply.find_first_not_of("0123456789, "), 0u) << "a failure, not a number: " << reply;
  EXPECT_NE(reply.find("No space left on device"), std::string::npos) << reply;
  EXPECT_EQ(Count("Select count(*) From T09_ACERVO Where T09_Titulo = 'Com o disco cheio'"), 0);
  EXPECT_EQ(Count("Select count(*) From T09_ACERVO Where T09_NumAcervo = " + std::to_string(before)), 1);
  EXPECT_EQ(Count("Select count(*) From T10_LINKAU Where T10_NumAcervo = " + std::to_string(before)), 1);

  disk_->Free();
  const int after = NewHolding({.Titulo = "Depois do disco cheio"}, {1}, {}, photo);
  EXPECT_GT(after, before);
  EXPECT_EQ(Count("Select count(*) From T20_FOTOS1 Where T20_NumAcervo = " + std::to_string(after)), 1);
}

}  // namespace
}  // namespace livrexa::test
