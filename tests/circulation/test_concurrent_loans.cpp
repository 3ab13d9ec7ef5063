// Desks lending one holding at the same moment: exactly one loan gets it. Desks deleting a
// holding or a reader while others lend it: never a deleted holding or reader with a live loan.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "circulation/circulation_library.h"
#include "handlers/gateway/connection.h"
#include "handlers/gateway/query.h"

namespace livrexa::test {
namespace {

using ConcurrentLoans = CirculationTest;

// Two rounds, for holdings 5 and 10. In each round eight threads lend the same holding to readers
// 1, 2 and 3 in turn, since 1 + i % 3 gives 1, 2, 3, 1, 2, 3, 1, 2.
TEST_F(ConcurrentLoans, EightDesksOneHoldingOneWinner) {
  constexpr int kDesks = 8;
  // The count of loan headers before any round. It goes up by one per round, because only the
  // winner's header may remain.
  int headers = Count("Select count(*) From T12_EMPRE1");
  for (int acervo : {5, 10}) {
    // Clearing the log in each round lets the last check count only this round's refusals.
    host_.ClearLog();
    std::vector<std::string> replies(kDesks);
    std::atomic<int> ready{0};
    std::vector<std::thread> desks;
    for (int i = 0; i < kDesks; ++i) {
      desks.emplace_back([&, i] {
        // Each thread counts itself in and spins until all eight have arrived, so the lends start
        // as close together as the threads allow.
        ++ready;
        while (ready.load() < kDesks) std::this_thread::yield();
        replies[i] = Lend(1 + i % 3, {acervo}).Resposta();
      });
    }
    // Every slot of replies has been written once all threads are joined.
    for (std::thread& desk : desks) desk.join();

    std::vector<std::string> winners;
    int refused = 0;
    for (const std::string& reply : replies) {
      // Only the refusal message for the holding, with its number in six digits, counts as a
      // refusal. Any other reply, an unexpected error included, counts as a winner, so the size
      // check below fails both on no winner and on several.
      if (reply == ItemMessage(acervo == 5 ? "000005" : "000010"))
        ++refused;
      else
        winners.push_back(reply);
    }
    ASSERT_EQ(winners.size(), 1u) << "holding " << acervo << ": " << ::testing::PrintToString(replies);
    EXPECT_EQ(refused, kDesks - 1);
    EXPECT_TRUE(Emprestado(acervo));
    // One item out, in the winner's loan; of the refused loans nothing stays.
    const std::string item = OpenItems(acervo);
    // The winner's reply must be the loan number on the row of the one open item.
    EXPECT_EQ(Scalar("Select T13_NumEmprest From T13_EMPRE2 Where T13_SeqEmprest = 0" + item), winners[0]);
    headers += 1;
    EXPECT_EQ(Count("Select count(*) From T12_EMPRE1"), headers);
    // No header may be left without an item, so a refused lend leaves no empty header behind.
    EXPECT_EQ(Count("Select count(*) From T12_EMPRE1 Where not Exists (Select T13_SeqEmprest From T13_EMPRE2 "
                    "Where T13_NumEmprest = T12_NumEmprest)"),
              0);
    // Each of the seven refusals writes one log entry and the winner writes none.
    EXPECT_EQ(host_.Log().size(), static_cast<size_t>(kDesks - 1));
  }
}

class ConcurrentDeletes : public CirculationTest {
 protected:
  // Inserts a lendable holding, neither barred nor lent, with publisher, item type, classification
  // and language 1. Its number is taken as the highest holding number, which holds only while
  // nothing else inserts holdings in between.
  int NewHolding(const std::string& titulo) {
    Exec(
        "Insert into T09_ACERVO (T09_Titulo, T09_NumEditora, T09_NumTipoItem, T09_NumClassific, "
        "T09_NumIdioma, T09_NaoEmprestar, T09_Emprestado) Values ('" +
        titulo + "', 1, 1, 1, 1, False, False)");
    return Count("Select max(T09_NumAcervo) From T09_ACERVO");
  }
};

// Runs every task at the same moment, one thread each; returns their replies in order.
std::vector<std::string> AllAtOnce(const std::vector<std::function<std::string()>>& tasks) {
  std::vector<std::string> replies(tasks.size());
  std::atomic<size_t> ready{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < tasks.size(); ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < tasks.size()) std::this_thread::yield();
      replies[i] = tasks[i]();
    });
  }
  for (std::thread& thread : threads) thread.join();
  return replies;
}

// Holdings marked deleted that still have an item neither returned nor deleted. The count must
// stay zero.
constexpr const char* kLentAndDeletedHoldings =
    "Select count(*) From T09_ACERVO Where T09_Exclusao is not Null and Exists (Select T13_SeqEmprest From "
    "T13_EMPRE2 Where T13_NumAcervo = T09_NumAcervo and T13_Devolucao is Null and T13_Exclusao is Null)";
// Deleted readers with any item that is not deleted. A returned item counts here too, because only
// T13_Exclusao is tested.
constexpr const char* kDeletedReadersWithLoans =
    "Select count(*) From T04_LEITOR Where T04_Exclusao is not Null and Exists (Select T13_SeqEmprest From "
    "T12_EMPRE1, T13_EMPRE2 Where T12_NumLeitor = T04_NumLeitor and T13_NumEmprest = T12_NumEmprest and "
    "T13_Exclusao is Null)";

// Twelve rounds, each with a new holding. Even desks lend it to readers 1 to 3 and odd desks
// delete it with flag 180.
TEST_F(ConcurrentDeletes, DeletingAHoldingWhileDesksLendItNeverLeavesItDeletedAndLent) {
  for (int round = 0; round < 12; ++round) {
    const int acervo = NewHolding("Iracema");
    std::vector<std::function<std::string()>> desks;
    for (int i = 0; i < 8; ++i) {
      if (i % 2 == 0)
        desks.push_back([&, i] { return Lend(1 + i % 3, {acervo}).Resposta(); });
      else
        desks.push_back([&] { return Exclui(180, {.Numero = acervo, .NumUsuario = 1}).Resposta(); });
    }
    const std::vector<std::string> replies = AllAtOnce(desks);
    const bool deleted =
        !Scalar("Select T09_Exclusao From T09_ACERVO Where T09_NumAcervo = " + std::to_string(acervo))
             .empty();
    // Lent means the holding still has an open item, whatever the lending replies said.
    const bool lent = !OpenItems(acervo).empty();
    EXPECT_FALSE(deleted && lent) << ::testing::PrintToString(replies);
    // At least one desk must have succeeded, either with a delete or with a lend.
    EXPECT_TRUE(deleted || lent) << "one of the desks got its way: " << ::testing::PrintToString(replies);
    // The odd positions hold the delete replies. When the holding ended up lent, each of them must
    // be a refusal.
    for (size_t i = 1; i < replies.size() && lent; i += 2)
      EXPECT_NE(replies[i], "OK") << "a delete that answered OK left the holding lent";
  }
  EXPECT_EQ(Count(kLentAndDeletedHoldings), 0);
}

TEST_F(ConcurrentDeletes, DeletingAReaderWhileDesksLendToThemNeverLeavesADeletedReaderWithALoan) {
  for (int round = 0; round < 12; ++round) {
    // A fresh active reader in class 1 for each round. It gets four new holdings, so the four
    // lending desks never compete for one holding.
    Exec("Insert into T04_LEITOR (T04_Leitor, T04_Desativado, T04_NumTurma) Values ('Ceci " +
         std::to_string(round) + "', False, 1)");
    const int leitor = Count("Select max(T04_NumLeitor) From T04_LEITOR");
    std::vector<int> acervos;
    for (int i = 0; i < 4; ++i) acervos.push_back(NewHolding("O Guarani"));
    std::vector<std::function<std::string()>> desks;
    for (int i = 0; i < 8; ++i) {
      if (i % 2 == 0)
        desks.push_back([&, i] { return Lend(leitor, {acervos[i / 2]}).Resposta(); });
      else
        desks.push_back([&] { return Exclui(130, {.Numero = leitor, .NumUsuario = 1}).Resposta(); });
    }
    const std::vector<std::string> replies = AllAtOnce(desks);
    // The count covers the readers of every earlier round as well, so a bad round stays visible.
    EXPECT_EQ(Count(kDeletedReadersWithLoans), 0) << ::testing::PrintToString(replies);
  }
}

// A loan in progress (its holding marked and its item written, not yet committed) while a desk
// deletes the holding: the delete waits for the loan and then refuses, with a message saying why.
TEST_F(ConcurrentDeletes, ADeleteThatMeetsALoanInProgressRefusesItWhenTheLoanCommits) {
  const int acervo = NewHolding("Senhora");
  // A connection of the test's own, whose open transaction holds the holding's row while the
  // delete runs over HTTP.
  TFbConnection desk([this] { return database_.string(); }, nullptr);
  TFbQuery query(desk);
  desk.StartTransaction();
  query.SQL.Add("Update T09_ACERVO Set T09_Emprestado = True Where T09_NumAcervo = " +
                std::to_string(acervo));
  query.ExecSQL();
  query.SQL.Clear();
  // An item for loan 2, written but not committed, marks the loan as in progress.
  query.SQL.Add("Insert into T13_EMPRE2 (T13_NumEmprest, T13_NumAcervo, T13_Previsao) Values (2, " +
                std::to_string(acervo) + ", '2024-06-10')");
  query.ExecSQL();
  auto deleting = std::async(std::launch::async,
                             [&] { return Exclui(180, {.Numero = acervo, .NumUsuario = 1}).Resposta(); });
  // Half a second without a reply shows that the delete is blocked on the uncommitted row.
  EXPECT_EQ(deleting.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
      << "the delete waits for the loan's row";
  desk.Commit();
  const std::string reply = deleting.get();
  // Either refusal is accepted: the one for a holding being lent now, or the one naming loan 2.
  EXPECT_TRUE(reply ==
                  "Este item do acervo está sendo emprestado neste momento.\rPor este motivo a exclusão "
                  "não poderá ser realizada." ||
              reply ==
                  "Este item do acervo está emprestado na nota de empréstimo 000002\rPor este motivo a "
                  "exclusão não poderá ser realizada.")
      << reply;
  EXPECT_EQ(Count(kLentAndDeletedHoldings), 0);
}

}  // namespace
}  // namespace livrexa::test
