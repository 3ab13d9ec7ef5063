// The holding save over HTTP: "Grava" 180 with the holding, its authors, contents and photo.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>

#include "catalogue/test_holdings_rows.h"
#include "handlers/handler_limits.h"

namespace livrexa::test {
namespace {

const std::string kTomboMessage =
    "Este número de tombo já está sendo utilizado no cadastro do acervo\rpelo item %s. Por este motivo a "
    "gravação não poderá ser realizada.";

// Replaces the first "%s" of kTomboMessage with the holding's number as the server writes it, e.g.
// "000006" gives "...pelo item 000006. Por este motivo...". The template must keep its "%s":
// without it find returns npos and std::string::replace throws out_of_range.
std::string TomboMessage(const std::string& item) {
  std::string message = kTomboMessage;
  message.replace(message.find("%s"), 2, item);
  return message;
}

// Every helper below reads back through the same Consulta queries a client would use (180 for the
// holding, 190 authors, 200 contents, 270 photo), so a save is checked by what the server lists
// and not by its own reply.
class HoldingsSave : public HoldingsTest {
 protected:
  // The holding as the holdings list gives it back.
  TFDMemTable Listed(int numero) {
    TFDMemTable table = Consulta(180, Filter(std::to_string(numero), true)).Rows();
    // An EXPECT and not an ASSERT: on a miss the table is still returned, and each later column
    // read reports its own failure.
    EXPECT_EQ(table.RecordCount(), 1u) << "holding " << numero;
    return table;
  }
  std::vector<int> Authors(int numero) {
    // Keeps the query's order, which the copies test expects as author 2 before author 1.
    return Column(Consulta(190, Filter(std::to_string(numero))), "T10_NumAutor");
  }
  std::vector<std::string> Contents(int numero) {
    TFDMemTable table = Consulta(200, Filter(std::to_string(numero))).Rows();
    std::vector<std::string> entries;
    // Joins index and page with "@", e.g. "Ao leitor" on page 3 becomes "Ao leitor@3", so one
    // vector compares both columns in the order the query returns them.
    for (table.First(); !table.Eof(); table.Next())
      entries.push_back(table.AsString("T11_Indice") + "@" + table.AsString("T11_Pagina"));
    return entries;
  }
  // The photo's bytes, or nullopt when the holding has none.
  std::optional<std::string> Photo(int numero) {
    TFDMemTable table = Consulta(270, Filter(std::to_string(numero))).Rows();
    // No row means no photo; more than one row fails the test, but the first row's bytes are still
    // returned.
    if (table.RecordCount() == 0) return std::nullopt;
    EXPECT_EQ(table.RecordCount(), 1u);
    return table.AsString("T20_Foto");
  }
  // Rows of the four tables of a holding's save, as one text, to see that nothing changed.
  std::string Footprint() {
    // One text of the row counts of T09, T10, T11 and T20 plus every holding's title and accession
    // number; equal texts before and after a request show no row was added or removed and no title
    // or number changed. Other T09 columns do not show in it.
    return Scalar(
        "Select (Select count(*) From T09_ACERVO) || '/' || (Select count(*) From T10_LINKAU) || '/' || "
        "(Select count(*) From T11_INDICE) || '/' || (Select count(*) From T20_FOTOS1) || '/' || "
        "(Select list(T09_Titulo || T09_Tombo, '|') From T09_ACERVO) From RDB$DATABASE");
  }
};

// The fixture holds four holdings, so the first new one is 5 and its reply is zero-padded to six
// digits, "000005".
TEST_F(HoldingsSave, NewHoldingStoresEveryColumnAndRepliesItsNumberInSixDigits) {
  THolding h{.Titulo = "Memórias Póstumas de Brás Cubas",
             .SubTitulo = "romance",
             .NumEditora = 2,
             .NumTipoItem = 3,
             .NumClassific = 1,
             .NumIdioma = 2,
             .Tombo = 0,
             .Paginas = 208,
             .Aquisicao = Day(2024, 3, 14),
             .Baixa = Day(2024, 6, 1),  // an insert writes no withdrawal day
             .NaoEmprestar = true,
             .Emprestado = true,  // nor a loan mark: a new holding is never out
             .Exemplar = "Ex. 2",
             .Volume = "v. 1",
             .Edicao = "3ª",
             .AnoEdicao = "1881",
             .ISBN = "978-85-359-0000-1",
             .Obs1 = "doação",
             .Obs2 = "capa dura",
             .CDD = "869.3",
             .CDU = "821.134.3",
             .Cutter = "A848m",
             .Palavras1 = "ironia",
             .Palavras2 = "defunto autor",
             .Palavras3 = "realismo",
             .Palavras4 = "Rio",
             .Palavras5 = "século XIX",
             .Local = "Estante A3",
             .qReplicar = 0};
  // Arguments after the holding are its author numbers, its contents as (entry, page) pairs, and
  // the photo bytes.
  EXPECT_EQ(Save(h, {1}, {{"Ao leitor", 3}}, "foto").Resposta(), "000005");

  TFDMemTable t = Listed(5);
  // Dates come back as dd/mm/yyyy and booleans as True/False; Baixa and Exclusao are empty because
  // the insert wrote neither.
  const std::pair<const char*, const char*> texts[] = {
      {"T09_Titulo", "Memórias Póstumas de Brás Cubas"},
      {"T09_SubTitulo", "romance"},
      {"T09_NumEditora", "2"},
      {"T09_NumTipoItem", "3"},
      {"T09_NumClassific", "1"},
      {"T09_NumIdioma", "2"},
      {"T09_Tombo", "0"},
      {"T09_Paginas", "208"},
      {"T09_Aquisicao", "14/03/2024"},
      {"T09_Baixa", ""},
      {"T09_NaoEmprestar", "True"},
      {"T09_Emprestado", "False"},
      {"T09_Exemplar", "Ex. 2"},
      {"T09_Volume", "v. 1"},
      {"T09_Edicao", "3ª"},
      {"T09_AnoEdicao", "1881"},
      {"T09_ISBN", "978-85-359-0000-1"},
      {"T09_Obs1", "doação"},
      {"T09_Obs2", "capa dura"},
      {"T09_CDD", "869.3"},
      {"T09_CDU", "821.134.3"},
      {"T09_CUTTER", "A848m"},
      {"T09_Palavras1", "ironia"},
      {"T09_Palavras2", "defunto autor"},
      {"T09_Palavras3", "realismo"},
      {"T09_Palavras4", "Rio"},
      {"T09_Palavras5", "século XIX"},
      {"T09_Local", "Estante A3"},
      {"T09_Exclusao", ""},
  };
  for (const auto& [column, text] : texts) EXPECT_EQ(t.AsString(column), text) << column;
  EXPECT_EQ(Authors(5), (std::vector<int>{1}));
  EXPECT_EQ(Contents(5), (std::vector<std::string>{"Ao leitor@3"}));
  EXPECT_EQ(Photo(5), "foto");
  // A successful save leaves nothing in the host's log, which a refused one fills (see the
  // accession number test).
  EXPECT_TRUE(host_.Log().empty());

  // A row without an acquisition day stores the zero date, as the clients have always had it.
  EXPECT_EQ(Save(THolding{.Aquisicao = nullptr}).Resposta(), "000006");
  // 30/12/1899 is day zero of TDateTime, so a null acquisition day lands on the zero date instead
  // of null.
  EXPECT_EQ(Scalar("Select T09_Aquisicao From T09_ACERVO Where T09_NumAcervo = 6"), "30/12/1899");
}

// Tombo 1001 is holding 1's own number, so the update passes the accession check; updates answer
// with the bare key, "1", not six digits.
TEST_F(HoldingsSave, ExistingHoldingIsUpdatedRepliesItsBareNumberAndKeepsItsLoanMark) {
  Exec("Update T09_ACERVO Set T09_Emprestado = True Where T09_NumAcervo = 1");
  EXPECT_EQ(
      Save(THolding{.NumAcervo = 1, .Titulo = "Dom Casmurro (ed. crítica)", .Tombo = 1001, .Paginas = 300},
           {1}, {{"Do título", 9}})
          .Resposta(),
      "1");
  TFDMemTable t = Listed(1);
  EXPECT_EQ(t.AsString("T09_Titulo"), "Dom Casmurro (ed. crítica)");
  EXPECT_EQ(t.AsInteger("T09_Paginas"), 300);
  EXPECT_EQ(t.AsString("T09_Palavras1"), "ironia");
  // The loan mark set by the Exec above survives although the saved row carries none.
  EXPECT_TRUE(t.AsBoolean("T09_Emprestado"));
  // Still four holdings: the update inserted no row.
  EXPECT_EQ(Count("Select count(*) From T09_ACERVO"), 4);

  // A key that names no holding updates nothing and still replies it.
  EXPECT_EQ(Save(THolding{.NumAcervo = 77}).Resposta(), "77");
  EXPECT_EQ(Count("Select count(*) From T09_ACERVO"), 4);
}

// 2001-01-01 and every earlier day are stored as null, as is a null cell; only days after it are
// kept, shown by the cast in yyyy-mm-dd form.
TEST_F(HoldingsSave, WithdrawalDayUpToTheFirstOf2001IsStoredAsNone) {
  struct Case {
    TCell baixa;
    const char* stored;
  } cases[] = {{nullptr, "null"},
               {Day(2001, 1, 1), "null"},
               {Day(1999, 12, 31), "null"},
               {Day(2001, 1, 2), "2001-01-02"},
               {Day(2024, 6, 1), "2024-06-01"}};
  for (const auto& c : cases) {
    // Each case saves holding 2 again with its own number 1002, so each case's value overwrites
    // the one before.
    EXPECT_EQ(Save(THolding{.NumAcervo = 2, .Tombo = 1002, .Baixa = c.baixa}).Resposta(), "2");
    EXPECT_EQ(Scalar("Select coalesce(cast(T09_Baixa as varchar(10)), 'null') From T09_ACERVO Where "
                     "T09_NumAcervo = 2"),
              c.stored);
  }
}

// An empty author or contents list leaves that table's rows for the holding alone; a list with
// rows replaces them all.
TEST_F(HoldingsSave, EmptyCompanionTablesKeepTheLinksAndOneRowReplacesThem) {
  ASSERT_EQ(Save(THolding{.NumAcervo = 1, .Tombo = 1001}).Resposta(), "1");
  EXPECT_EQ(Authors(1), (std::vector<int>{1}));
  EXPECT_EQ(Contents(1), (std::vector<std::string>{"Do título@9", "O agregado@13"}));

  ASSERT_EQ(Save(THolding{.NumAcervo = 1, .Tombo = 1001}, {3}, {}).Resposta(), "1");
  EXPECT_EQ(Authors(1), (std::vector<int>{3}));
  EXPECT_EQ(Contents(1), (std::vector<std::string>{"Do título@9", "O agregado@13"}));

  ASSERT_EQ(Save(THolding{.NumAcervo = 1, .Tombo = 1001}, {}, {{"Capítulo I", 5}}).Resposta(), "1");
  EXPECT_EQ(Authors(1), (std::vector<int>{3}));
  EXPECT_EQ(Contents(1), (std::vector<std::string>{"Capítulo I@5"}));
  // The other holdings' companions are untouched.
  EXPECT_EQ(Authors(2), (std::vector<int>{2}));
  EXPECT_EQ(Contents(2), (std::vector<std::string>{"Ou isto ou aquilo@7"}));
}

TEST_F(HoldingsSave, CopiesOfAnExistingHoldingHaveNoAccessionNumberAndTheSameCompanions) {
  const auto reply = Save(THolding{.NumAcervo = 1, .Titulo = "Dom Casmurro", .Tombo = 1001, .qReplicar = 3},
                          {1, 2}, {{"Do título", 9}}, "capa");
  // Only the copies' numbers are replied, six digits each, joined by ", "; holding 1 itself is
  // updated but not listed.
  EXPECT_EQ(reply.Resposta(), "000005, 000006, 000007");
  EXPECT_EQ(
      Scalar(
          "Select list(T09_NumAcervo || ':' || T09_Tombo || ':' || T09_Titulo, ',') From "
          "(Select * From T09_ACERVO Where T09_NumAcervo = 1 or T09_NumAcervo > 4 Order by T09_NumAcervo)"),
      "1:1001:Dom Casmurro,5:0:Dom Casmurro,6:0:Dom Casmurro,7:0:Dom Casmurro");
  // The original and each copy have the same authors, contents and photo.
  for (const int numero : {1, 5, 6, 7}) {
    EXPECT_EQ(Authors(numero), (std::vector<int>{2, 1})) << numero;  // by name: Cecília, Machado
    EXPECT_EQ(Contents(numero), (std::vector<std::string>{"Do título@9"})) << numero;
    EXPECT_EQ(Photo(numero), "capa") << numero;
  }
}

// A new holding with two copies makes three rows whose accession numbers count up from the one
// sent: 100, 101, 102.
TEST_F(HoldingsSave, NewHoldingWithCopiesTakesTheFollowingAccessionNumbers) {
  EXPECT_EQ(
      Save(THolding{.Titulo = "Vidas Secas", .Tombo = 100, .qReplicar = 2}, {4}, {{"Mudança", 9}}).Resposta(),
      "000005, 000006, 000007");
  EXPECT_EQ(
      Scalar("Select list(T09_Tombo, ',') From (Select T09_Tombo From T09_ACERVO Where T09_NumAcervo > 4 "
             "Order by T09_NumAcervo)"),
      "100,101,102");
  // Three new links to author 4 plus the one the fixture already has.
  EXPECT_EQ(Count("Select count(*) From T10_LINKAU Where T10_NumAutor = 4"), 4);
  EXPECT_EQ(Count("Select count(*) From T11_INDICE Where T11_Indice = 'Mudança'"), 3);
  // Each copy's number is itself taken now.
  EXPECT_EQ(Save(THolding{.Tombo = 101}).Resposta(), TomboMessage("000006"));
}

// A negative key with no copies writes nothing, not even the authors, contents and photo sent with
// it.
TEST_F(HoldingsSave, NegativeKeyWithoutCopiesInsertsNothingAndRepliesEmpty) {
  const std::string before = Footprint();
  // The empty text travels as a null value.
  EXPECT_EQ(Save(THolding{.NumAcervo = -1, .Tombo = 0}, {1}, {{"x", 1}}, "foto").Param("RESPOSTA"),
            std::nullopt);
  EXPECT_EQ(Footprint(), before);
  // With copies it inserts only them, without accession numbers.
  EXPECT_EQ(Save(THolding{.NumAcervo = -1, .Tombo = 500, .qReplicar = 2}).Resposta(), "000005, 000006");
  // The copies get accession number 0 whatever number was sent, here 500.
  EXPECT_EQ(Scalar("Select list(T09_Tombo, ',') From T09_ACERVO Where T09_NumAcervo > 4"), "0,0");
}

// An update of a number that names no holding changes nothing; its authors, contents and photo
// would otherwise wait under that number for the holding that gets it.
TEST_F(HoldingsSave, UpdateOfANumberThatNamesNoHoldingWritesNoCompanions) {
  const std::string before = Footprint();
  // The reply is the key itself, as for any update, although no row has it.
  EXPECT_EQ(Save({.NumAcervo = 500}, {1}, {{"Capítulo 1", 3}}, "foto").Resposta(), "500");
  EXPECT_EQ(Footprint(), before);
  // Adding the holding afterwards must find no authors, contents or photo left under 500 by the
  // earlier save.
  Exec("Insert into T09_ACERVO (T09_NumAcervo, T09_Titulo) Values (500, 'Iracema')");
  EXPECT_TRUE(Authors(500).empty());
  EXPECT_TRUE(Contents(500).empty());
  EXPECT_EQ(Photo(500), std::nullopt);
}

// Copies beyond the limit are refused before anything is written, however many are asked for.
TEST_F(HoldingsSave, CopiesBeyondTheLimitAreRefusedAtOnce) {
  // The limit is set to 2 and restored at the end; only EXPECTs run in between, so the restore is
  // reached even when a check fails.
  const int64_t limit = HandlerLimits().MaxCopies;
  HandlerLimits().MaxCopies = 2;
  const std::string before = Footprint();
  struct Case {
    int numero;
    int copies;
  } cases[] = {{0, 3}, {1, 3}, {0, 2000000000}};
  for (const Case& c : cases) {
    EXPECT_EQ(Save({.NumAcervo = c.numero, .Tombo = 900, .qReplicar = c.copies}).Resposta(),
              "A quantidade de cópias (" + std::to_string(c.copies) +
                  ") é maior que o limite de 2 cópias por gravação.\rPor este motivo a gravação não poderá "
                  "ser realizada.");
  }
  EXPECT_EQ(Footprint(), before);
  // Exactly the limit is accepted: three six-digit numbers joined by ", ", 22 characters.
  EXPECT_EQ(Save({.qReplicar = 2}).Resposta().size(), std::string("000000, 000000, 000000").size());
  HandlerLimits().MaxCopies = limit;
}

TEST_F(HoldingsSave, AccessionNumberOfAnotherLiveHoldingStopsTheSave) {
  const std::string before = Footprint();
  TGravaInputs in;
  // 1002 is holding 2's number, so this new holding is refused.
  in.Tabela = HoldingText(THolding{.Tombo = 1002});
  in.Tabela2 = AuthorsText({1});
  in.Tabela3 = ContentsText({});
  // User and routine are set so the error log row can be checked as "ana|CadAcervo|<message>".
  in.Usuario = "ana";
  in.Rotina = "CadAcervo";
  const std::string message = TomboMessage("000002");
  EXPECT_EQ(Grava(180, in).Resposta(), message);
  EXPECT_EQ(Footprint(), before);
  ASSERT_EQ(host_.Log().size(), 1u);
  // One log line per failure, starting "Grava --> " and holding the message after " - \r".
  EXPECT_EQ(host_.Log()[0].rfind("Grava --> ", 0), 0u);
  EXPECT_NE(host_.Log()[0].find(" - \r" + message), std::string::npos);
  EXPECT_EQ(ErrLogRows(), (std::vector<std::string>{"ana|CadAcervo|" + message}));

  // An existing holding keeps its own number, but cannot take another's.
  EXPECT_EQ(Save(THolding{.NumAcervo = 1, .Tombo = 1001}).Resposta(), "1");
  // Holding 4 owns 1004, so holding 1 cannot take it even while keeping its own.
  EXPECT_EQ(Save(THolding{.NumAcervo = 1, .Tombo = 1004}).Resposta(), TomboMessage("000004"));
  // The number of a deleted holding is free again.
  Exec("Update T09_ACERVO Set T09_Exclusao = CURRENT_DATE Where T09_NumAcervo = 3");
  EXPECT_EQ(Save(THolding{.Tombo = 1003}).Resposta(), "000005");
  // A copy would take 1001, which holding 1 has: nothing is written.
  const std::string later = Footprint();
  // The holding gets 999 and its two copies would get 1000 and 1001; 1001 is holding 1's, so the
  // message names 000001.
  EXPECT_EQ(Save(THolding{.Tombo = 999, .qReplicar = 2}).Resposta(), TomboMessage("000001"));
  EXPECT_EQ(Footprint(), later);
}

TEST_F(HoldingsSave, AFailingStepUndoesTheHoldingItsCopiesAndItsCompanions) {
  const std::string before = Footprint();
  // The engine's message when a table input is absent and the step reads it.
  const std::string closed = "Cannot perform this operation on a closed dataset";

  // No "Tabela2": a new holding fails at its authors, after its insert.
  TGravaInputs in;
  // Tombo 0 with two copies; no Tabela2 is set, so the failure comes at the authors.
  in.Tabela = HoldingText(THolding{.Tombo = 0, .qReplicar = 2});
  in.Tabela3 = ContentsText({{"x", 1}});
  EXPECT_EQ(Grava(180, in).Resposta(), closed);
  EXPECT_EQ(Footprint(), before);

  // No "Tabela3": an existing holding fails after its update and the removal of its authors.
  in.Tabela = HoldingText(THolding{.NumAcervo = 1, .Titulo = "outro", .Tombo = 1001, .qReplicar = 1});
  in.Tabela2 = AuthorsText({2, 3});
  in.Tabela3.clear();
  EXPECT_EQ(Grava(180, in).Resposta(), closed);
  EXPECT_EQ(Footprint(), before);
  // Holding 1's authors were removed before the contents step failed, and the rollback restores
  // them.
  EXPECT_EQ(Authors(1), (std::vector<int>{1}));

  // A photo row without its column: the first holding, its authors and contents were written
  // when the photo step failed.
  in.Tabela = HoldingText(THolding{.Tombo = 0, .qReplicar = 1});
  in.Tabela3 = ContentsText({{"x", 1}});
  // The photo column is named "Foto" instead of "T20_Foto", so the photo step fails on the field
  // lookup.
  in.Tabela4 = TRows({{"Foto", TFieldType::ftGraphic}}).Row({"bytes"}).Text();
  EXPECT_EQ(Grava(180, in).Resposta(), "Field 'T20_Foto' not found");
  EXPECT_EQ(Footprint(), before);

  // The last accession number has no following one for a copy.
  EXPECT_NE(
      Save(THolding{.Tombo = 2147483647, .qReplicar = 1}).Resposta().find("numeric value is out of range"),
      std::string::npos);
  // 2147483647 is the largest 32-bit integer, so the copy's number 2147483648 is out of range for
  // the engine, and nothing of the holding stays.
  EXPECT_EQ(Footprint(), before);

  // No "Tabela" at all.
  EXPECT_EQ(Grava(180).Resposta(), "Field 'T09_NumAcervo' not found");
  EXPECT_EQ(Footprint(), before);
  // Five failed requests above, each leaving one error log row.
  EXPECT_EQ(ErrLogRows().size(), 5u);
}

TEST_F(HoldingsSave, ASaveWithoutAPhotoRemovesTheHoldingsPhoto) {
  ASSERT_EQ(Save(THolding{.NumAcervo = 1, .Tombo = 1001}, {}, {}, "primeira").Resposta(), "1");
  EXPECT_EQ(Photo(1), "primeira");
  ASSERT_EQ(Save(THolding{.NumAcervo = 1, .Tombo = 1001}, {}, {}, "segunda").Resposta(), "1");
  EXPECT_EQ(Photo(1), "segunda");
  // A second photo replaces the first: still one T20 row.
  EXPECT_EQ(Count("Select count(*) From T20_FOTOS1"), 1);
  // Without Tabela4 the holding's photo row is deleted.
  ASSERT_EQ(Save(THolding{.NumAcervo = 1, .Tombo = 1001}).Resposta(), "1");  // no "Tabela4"
  EXPECT_EQ(Photo(1), std::nullopt);

  // A photo row whose picture is empty removes it too.
  ASSERT_EQ(Save(THolding{.NumAcervo = 1, .Tombo = 1001}, {}, {}, "terceira").Resposta(), "1");
  TGravaInputs in;
  in.Tabela = HoldingText(THolding{.NumAcervo = 1, .Tombo = 1001});
  in.Tabela2 = AuthorsText({});
  in.Tabela3 = ContentsText({});
  // A photo row whose picture cell is null also deletes the photo.
  in.Tabela4 = TRows({{"T20_Foto", TFieldType::ftGraphic}}).Row({nullptr}).Text();
  ASSERT_EQ(Grava(180, in).Resposta(), "1");
  EXPECT_EQ(Photo(1), std::nullopt);
}

TEST_F(HoldingsSave, FiveMegabytePhotoRoundTripsByteForByte) {
  std::string photo(5 * 1024 * 1024, '\0');
  // A fixed seed makes the 5 MiB of bytes the same on every run.
  std::mt19937 random(2024);
  for (char& c : photo) c = static_cast<char>(random() & 0xFF);
  photo[0] = '\0';  // a leading NUL and every byte value
  // Bytes 1 to 256 hold 0 to 255 in order, so each byte value occurs, and the NUL at index 0 would
  // show any handling that stops at the first zero byte.
  for (int b = 0; b < 256; ++b) photo[1 + b] = static_cast<char>(b);

  const int numero = NewHolding(THolding{}, {1}, {}, photo);
  ASSERT_EQ(numero, 5);
  // octet_length checks the stored size in the database apart from the path that reads it back.
  EXPECT_EQ(Scalar("Select octet_length(T20_Foto) From T20_FOTOS1 Where T20_NumAcervo = 5"),
            std::to_string(photo.size()));
  const std::optional<std::string> back = Photo(5);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->size(), photo.size());
  // Compared with == in EXPECT_TRUE so a mismatch does not print both 5 MiB strings.
  EXPECT_TRUE(*back == photo);
}

TEST_F(HoldingsSave, TwoHundredContentsEntriesAndTwentyAuthorsInOneRequest) {
  std::vector<int> authors = {1, 2, 3, 4};
  for (int i = 5; i <= 20; ++i) {
    // The fixture has authors 1 to 4, so these twenty inserts are taken as numbers 5 to 20.
    Exec("Insert into T05_AUTOR1 (T05_Autor, T05_Desativado) Values ('Autor " + std::to_string(100 + i) +
         "', False)");
    authors.push_back(i);
  }
  std::vector<std::pair<std::string, int>> contents;
  std::vector<std::string> expected;
  // Built from page 200 down to 1 while the expected list is filled at its front, so the server
  // must give the contents back in page order 1 to 200, with accents and an em dash kept.
  for (int page = 200; page >= 1; --page) {
    contents.emplace_back("Capítulo " + std::to_string(page) + " — ação", page);
    expected.insert(expected.begin(), contents.back().first + "@" + std::to_string(page));
  }
  const int numero = NewHolding(THolding{.Titulo = "Obra completa"}, authors, contents);
  ASSERT_EQ(numero, 5);
  EXPECT_EQ(Contents(5), expected);
  const std::vector<int> listed = Authors(5);
  EXPECT_EQ(listed.size(), 20u);
  // Compared as sets because the authors list comes back in the query's order, not the order sent.
  EXPECT_EQ(std::set<int>(listed.begin(), listed.end()), std::set<int>(authors.begin(), authors.end()));
}

}  // namespace
}  // namespace livrexa::test
