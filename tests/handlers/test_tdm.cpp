// The handler module over real HTTP against real database files.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "handlers/cripto_senha.h"
#include "rest/dataset/mem_table.h"
#include "rest/params/json_value.h"
#include "rest/wire/text_codec.h"
#include "support/tdm_fixture.h"

namespace livrexa::test {
namespace {

// The handler separates the parts of its log entries and replies with a lone carriage return, so
// expected texts such as " - " + CR + message are built from this.
const std::string CR = "\r";
// A row of 53 hyphens closes the host log entries of a failing query: log[3] after a raw query
// fails, log[2] when no SQL line is written.
const std::string kHyphens(53, '-');

using enum TFieldType;

// Reads the TABELA parameter of a reply, which may be absent, into a memory table the tests can
// walk with First, Eof and Next.
TFDMemTable Rows(const std::optional<std::string>& tabela) {
  return ReadRows(tabela);
}

// Builds the wire text of a one-row user table with four columns; numero 0 asks for a new user and
// an existing number saves over that user, as the save test below shows.
std::string UserRow(int numero, const std::string& nome, const std::string& senha, bool desativado) {
  return TRows({{"T01_NumUsuario", ftInteger},
                {"T01_Usuario", ftString, 60},
                {"T01_Senha", ftString, 60},
                {"T01_Desativado", ftBoolean}})
      .Row({numero, nome, senha, desativado})
      .Text();
}

// rfind from position 0 can only match at index 0, so this is true just when s begins with prefix.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

using TdmUsers = TdmTest;

// Name and password are both compared case for case: only the exact pair answers the user number,
// and every other pair, the empty password among them, answers "ERRO" with status 200 and nothing
// in the host log.
TEST_F(TdmUsers, LoginChecksNameAndExactPassword) {
  struct Case {
    const char* usuario;
    const char* senha;
    const char* answer;
  } cases[] = {{"ADMIN", "ADMIN", "1"},
               {"ADMIN", "admin", "ERRO"},
               {"admin", "ADMIN", "ERRO"},
               {"ninguem", "ADMIN", "ERRO"},
               {"ADMIN", "", "ERRO"}};
  for (const auto& c : cases) {
    const auto reply =
        Call("DWServerEventsT01_USUARI", "ValidaUsuario", {{"Usuario", c.usuario}, {"Senha", c.senha}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Param("RESPOSTA"), c.answer) << c.usuario << "/" << c.senha;
  }
  EXPECT_TRUE(host_.Log().empty());
}

// Walks one user through create, a duplicate name, a save over its own row, a delete and a new
// user of the same name; ADMIN is user 1, so the new number is above 1.
TEST_F(TdmUsers, SaveNewUserThenDuplicateThenOwnRowThenAfterDelete) {
  const auto created = Send("Grava", 100, {{"Tabela", UserRow(0, "maria", "segredo", false)}});
  ASSERT_TRUE(created.Param("RESPOSTA").has_value());
  const std::string numero = *created.Param("RESPOSTA");
  EXPECT_GT(std::stoi(numero), 1);
  // Stored scrambled, and the scrambled text unscrambles to the password.
  const std::string stored = Scalar("Select T01_Senha From T01_USUARI Where T01_NumUsuario = " + numero);
  EXPECT_NE(stored, "segredo");
  EXPECT_EQ(CriptoSenha("D", stored), "segredo");
  EXPECT_EQ(Call("DWServerEventsT01_USUARI", "ValidaUsuario", {{"Usuario", "maria"}, {"Senha", "segredo"}})
                .Param("RESPOSTA"),
            numero);

  // A new row (number 0) with a taken name answers "JaExiste"; the same name saved under its own
  // number is no duplicate, answers that number and here also sets the deactivated flag.
  EXPECT_EQ(Send("Grava", 100, {{"Tabela", UserRow(0, "maria", "x", false)}}).Param("RESPOSTA"), "JaExiste");
  EXPECT_EQ(
      Send("Grava", 100, {{"Tabela", UserRow(std::stoi(numero), "maria", "nova", true)}}).Param("RESPOSTA"),
      numero);
  EXPECT_EQ(Scalar("Select T01_Desativado From T01_USUARI Where T01_NumUsuario = " + numero), "True");
  // A deactivated user cannot log in.
  EXPECT_EQ(Call("DWServerEventsT01_USUARI", "ValidaUsuario", {{"Usuario", "maria"}, {"Senha", "nova"}})
                .Param("RESPOSTA"),
            "ERRO");

  // The delete stamps T01_ExcluidoPor with NumUsuario and fills T01_Exclusao rather than removing
  // the row.
  EXPECT_EQ(Send("Exclui", 100, {{"Numero", numero}, {"NumUsuario", "1"}}).Param("RESPOSTA"), "OK");
  EXPECT_EQ(Scalar("Select T01_ExcluidoPor From T01_USUARI Where T01_NumUsuario = " + numero), "1");
  EXPECT_NE(Scalar("Select T01_Exclusao From T01_USUARI Where T01_NumUsuario = " + numero), "");
  // After the delete the name is free again, and the new user gets a number other than the deleted
  // one's.
  const auto again = Send("Grava", 100, {{"Tabela", UserRow(0, "maria", "outra", false)}});
  EXPECT_NE(again.Param("RESPOSTA"), "JaExiste");
  EXPECT_NE(again.Param("RESPOSTA"), numero);
  EXPECT_TRUE(host_.Log().empty());
}

// Three users are added: joana active, joaquim deactivated, and jose deleted at once, so each case
// below shows which of them the list keeps.
TEST_F(TdmUsers, UsersListFiltersDeletedDeactivatedAndName) {
  Send("Grava", 100, {{"Tabela", UserRow(0, "joana", "1", false)}});
  Send("Grava", 100, {{"Tabela", UserRow(0, "joaquim", "1", true)}});
  const auto deleted = Send("Grava", 100, {{"Tabela", UserRow(0, "jose", "1", false)}});
  Send("Exclui", 100, {{"Numero", *deleted.Param("RESPOSTA")}, {"NumUsuario", "1"}});

  struct Case {
    const char* filtro;
    const char* desativados;
    std::vector<std::string> names;
  } cases[] = {{"", "false", {"ADMIN", "joana"}},
               {"", "true", {"ADMIN", "joana", "joaquim"}},
               {"joa", "true", {"joana", "joaquim"}},
               {"  ", "false", {"ADMIN", "joana"}}};
  for (const auto& c : cases) {
    auto table =
        Rows(Send("Consulta", 100, {{"Filtro", c.filtro}, {"Desativados", c.desativados}}).Param("TABELA"));
    // The list has four columns and the first comes back named in upper case, T01_NUMUSUARIO.
    ASSERT_EQ(table.FieldCount(), 4u);
    EXPECT_EQ(table.FieldDef(0).Name, "T01_NUMUSUARIO");
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.AsString("T01_Usuario"));
    EXPECT_EQ(names, c.names) << "filtro '" << c.filtro << "' desativados " << c.desativados;
  }
}

// Saving rights for a user replaces all of them: only rows with Check true are stored, and a later
// save drops whatever the earlier one stored.
TEST_F(TdmUsers, AccessRightsAreReplacedAsAWhole) {
  auto rights = [](std::vector<std::pair<std::string, bool>> rows) {
    TRows table({{"NumUsuario", ftInteger}, {"Opcao", ftString, 100}, {"Check", ftBoolean}});
    for (const auto& [acao, check] : rows) table.Row({1, acao, check});
    return table.Text();
  };
  // The stored action names are sorted, since the query's row order is not what is being checked.
  auto actions = [this] {
    auto table = Rows(Send("Consulta", 110, {{"Filtro", "1"}}).Param("TABELA"));
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.AsString("T02_Acao"));
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(
      Send("Grava", 110, {{"Tabela", rights({{"Empréstimos", true}, {"Acervo", false}, {"Leitores", true}})}})
          .Param("RESPOSTA"),
      "OK");
  EXPECT_EQ(actions(), (std::vector<std::string>{"Empréstimos", "Leitores"}));
  // A single unchecked row leaves user 1 with no rights at all.
  EXPECT_EQ(Send("Grava", 110, {{"Tabela", rights({{"Acervo", false}})}}).Param("RESPOSTA"), "OK");
  EXPECT_TRUE(actions().empty());
  // No rows at all: the rights of user 0 (nobody) are cleared.
  EXPECT_EQ(Send("Grava", 110, {{"Tabela", rights({})}}).Param("RESPOSTA"), "OK");
  // A filter that is not a number fails with the conversion message.
  EXPECT_TRUE(StartsWith(*Send("Consulta", 110, {{"Filtro", "um"}}).Param("RESPOSTA"),
                         "Servidor do Banco de Dados do Livrexa 1.1 - Porta 7022"));
}

// NovaSenha checks the current password of the given user before storing the new one.
TEST_F(TdmUsers, NewPassword) {
  auto nova = [this](const std::string& numero, const std::string& atual, const std::string& nova) {
    return Call("DWServerEventsT01_USUARI", "NovaSenha",
                {{"NumUsuario", numero}, {"Senha1", atual}, {"Senha2", nova}})
        .Param("RESPOSTA");
  };
  // A wrong current password for user 1, or an unknown user 77, answers the same text, and each is
  // written to the host log.
  EXPECT_EQ(nova("1", "errada", "x"), "Senha Atual Incorreta.");
  EXPECT_EQ(nova("77", "ADMIN", "x"), "Senha Atual Incorreta.");
  EXPECT_EQ(host_.Log(), (std::vector<std::string>{"GravaNovaSenha --> Senha Atual Incorreta.",
                                                   "GravaNovaSenha --> Senha Atual Incorreta."}));
  // A new password with accented characters is accepted, and login with it answers user 1.
  EXPECT_EQ(nova("1", "ADMIN", "Ação1"), "OK");
  EXPECT_EQ(Call("DWServerEventsT01_USUARI", "ValidaUsuario", {{"Usuario", "ADMIN"}, {"Senha", "Ação1"}})
                .Param("RESPOSTA"),
            "1");
  // A user number that is not an integer answers the conversion message. The error log table stays
  // empty, so none of these answers is written there.
  EXPECT_EQ(nova("x1", "ADMIN", "y"), "'x1' is not a valid integer value");
  EXPECT_TRUE(ErrLogRows().empty());
}

using TdmSettings = TdmTest;

// Builds one settings row; withExibirLocal false leaves out T03_EXIBIRLOCAL so that the save fails
// at that column.
std::string ConfigRow(const std::string& rodape, bool withExibirLocal = true) {
  std::vector<TColumn> columns = {
      {"T03_MARGEMSUP", ftInteger},       {"T03_RODAPE", ftString, 500},   {"T03_ARQFOTO", ftString, 500},
      {"T03_RELTELAPARCIAL", ftBoolean},  {"T03_CRIARATALHO", ftBoolean},  {"T03_SKIN", ftInteger},
      {"T03_IMPRECIBO", ftBoolean},       {"T03_RECIBOA5", ftBoolean},     {"T03_RECIBODEVOLUCAO", ftBoolean},
      {"T03_MSGEMATRASO", ftBoolean},     {"T03_PEDIRDATADEV", ftBoolean}, {"T03_MULTADIA", ftFloat, 15},
      {"T03_LIMITEITENSEMPR", ftInteger}, {"T03_CARTACOBRANCA1", ftMemo},  {"T03_CARTACOBRANCA2", ftMemo},
      {"T03_CARTACOBRANCA3", ftMemo},     {"T03_CARTACOBRANCA4", ftMemo},  {"T03_CARTACOBRANCA5", ftMemo}};
  // The values match the columns above by position: 12 is T03_MARGEMSUP, 1.25 is T03_MULTADIA and
  // "Prezado" is the first collection letter.
  std::vector<TCell> values = {12,    rodape, "c:\\fotos", true, false,     3,   true, false, true,
                               false, true,   1.25,        5,    "Prezado", "b", "c",  "d",   "e"};
  if (withExibirLocal) {
    columns.push_back({"T03_EXIBIRLOCAL", ftBoolean});
    values.push_back(true);
  }
  return TRows(columns).Row(values).Text();
}

TEST_F(TdmSettings, SettingsRecordRoundTrip) {
  ASSERT_EQ(Send("Grava", 120, {{"Tabela", ConfigRow("Biblioteca São José")}}).Param("RESPOSTA"), "OK");
  // Settings are a single record: the query takes no filter and returns exactly one row.
  auto table = Rows(Send("Consulta", 120).Param("TABELA"));
  ASSERT_EQ(table.RecordCount(), 1u);
  EXPECT_EQ(table.AsString("T03_RODAPE"), "Biblioteca São José");
  EXPECT_EQ(table.AsInteger("T03_MARGEMSUP"), 12);
  EXPECT_DOUBLE_EQ(table.AsFloat("T03_MULTADIA"), 1.25);
  EXPECT_TRUE(table.AsBoolean("T03_EXIBIRLOCAL"));
  EXPECT_EQ(table.AsString("T03_CARTACOBRANCA1"), "Prezado");

  // A row without one of the columns fails at that column and changes nothing.
  const auto failed =
      Send("Grava", 120, {{"Tabela", ConfigRow("Outro", false)}, {"Usuario", "ana"}, {"Rotina", "Config"}});
  // The missing column is reported by its name and the earlier footer stays in the table, so the
  // failed save wrote nothing.
  EXPECT_EQ(failed.Param("RESPOSTA"), "Field 'T03_EXIBIRLOCAL' not found");
  EXPECT_EQ(Scalar("Select T03_RODAPE From T03_CONFIG"), "Biblioteca São José");
  ASSERT_EQ(host_.Log().size(), 1u);
  EXPECT_TRUE(StartsWith(host_.Log()[0], "Grava --> "));
  // The host log entry is "Grava --> ", then a timestamp, then " - " and CR, then the message; the
  // error log row is user|routine|message.
  EXPECT_NE(host_.Log()[0].find(" - " + CR + "Field 'T03_EXIBIRLOCAL' not found"), std::string::npos);
  EXPECT_EQ(ErrLogRows(), (std::vector<std::string>{"ana|Config|Field 'T03_EXIBIRLOCAL' not found"}));
}

// Three rows are seeded on 1 Jan, 31 Jan and 1 Feb so that each case below can be read off the
// letters it returns.
TEST_F(TdmSettings, ErrorLogQueryByDateAndUser) {
  Exec(
      "Insert into T99_ErrLog (T99_Data, T99_Hora, T99_Usuario, T99_Rotina, T99_Descricao) "
      "Values ('2024-01-01', '10:00:00', 'ana', 'Acervo', 'a')");
  Exec(
      "Insert into T99_ErrLog (T99_Data, T99_Hora, T99_Usuario, T99_Rotina, T99_Descricao) "
      "Values ('2024-01-31', '10:00:00', 'bia', 'Leitores', 'b')");
  Exec(
      "Insert into T99_ErrLog (T99_Data, T99_Hora, T99_Usuario, T99_Rotina, T99_Descricao) "
      "Values ('2024-02-01', '10:00:00', 'ana', 'Leitores', 'c')");
  // Filtro and Data1 are the first and last dates, both kept inclusive (31/01 keeps 'b'); Data2
  // matches either the routine ("Leitores" gives b and c) or the user ("ana" gives a and c).
  auto descriptions = [this](const std::string& first, const std::string& last, const std::string& who) {
    auto table =
        Rows(Send("Consulta", 998, {{"Filtro", first}, {"Data1", last}, {"Data2", who}}).Param("TABELA"));
    std::string out;
    for (table.First(); !table.Eof(); table.Next()) out += table.AsString("T99_Descricao");
    return out;
  };
  EXPECT_EQ(descriptions("", "", ""), "abc");
  EXPECT_EQ(descriptions("01/01/2024", "31/01/2024", ""), "ab");
  EXPECT_EQ(descriptions("", "", "Leitores"), "bc");
  EXPECT_EQ(descriptions("", "", "ana"), "ac");
  EXPECT_EQ(descriptions("01/01/2024", "31/01/2024", "ana"), "a");

  // A first date without a last one fails before the query runs, and is itself logged.
  const auto failed = Send("Consulta", 998, {{"Filtro", "01/01/2024"}, {"Data1", ""}, {"Rotina", "Log"}});
  // A first date with an empty last date fails on converting the empty text.
  EXPECT_NE(failed.Param("RESPOSTA")->find("'' is not a valid date"), std::string::npos);
  // That failure adds one row to the three seeded ones, giving 4.
  EXPECT_EQ(ErrLogRows().size(), 4u);
}

// Flag 999 runs the SQL sent in Filtro as it stands and returns its result set.
TEST_F(TdmSettings, RawQueryCountsRows) {
  auto table =
      Rows(Send("Consulta", 999, {{"Filtro", "Select count(*) as QTD From T01_USUARI"}}).Param("TABELA"));
  ASSERT_EQ(table.RecordCount(), 1u);
  EXPECT_EQ(table.AsInteger("QTD"), 1);
}

using TdmErrors = TdmTest;

// A failing raw query still answers status 200, but with no TABELA; it writes four host log
// entries and two error log rows, one with the message and one with the SQL.
TEST_F(TdmErrors, FailingRawQueryLogsFourEntriesAndTwoRows) {
  const std::string sql = "Select * From NAO_EXISTE";
  const auto reply = Send("Consulta", 999, {{"Filtro", sql}, {"Rotina", "Relatorios"}, {"Usuario", "ana"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_FALSE(reply.Param("TABELA").has_value());
  const auto log = host_.Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(StartsWith(log[0], "Consulta -> "));
  const auto cut = log[0].find(" - " + CR);
  ASSERT_NE(cut, std::string::npos);
  // The cut lands right after a timestamp as wide as "dd/mm/yyyy hh:nn:ss", 19 characters, so
  // every timestamp must keep that fixed width.
  EXPECT_EQ(cut, std::string("Consulta -> ").size() + std::string("dd/mm/yyyy hh:nn:ss").size());
  // Adding 4 skips the three characters of " - " and the CR that follows them.
  const std::string message = log[0].substr(cut + 4);
  EXPECT_NE(message.find("NAO_EXISTE"), std::string::npos);
  EXPECT_EQ(log[1], "    Rotina: Relatorios   Usuario: ana");
  EXPECT_EQ(log[2], "       SQL: " + sql);
  EXPECT_EQ(log[3], kHyphens);
  // The reply wraps the message: a server banner, two CRs, the failing routine, the message, and a
  // closing request to send a screenshot to support.
  EXPECT_EQ(reply.Param("RESPOSTA"), "Servidor do Banco de Dados do Livrexa 1.1 - Porta 7022" + CR + CR +
                                         "Erro na consulta na rotina Relatorios" + CR + message + CR + CR +
                                         "Favor enviar a imagem dessa tela para suporte@livrexa.example");
  EXPECT_EQ(ErrLogRows(), (std::vector<std::string>{"ana|Relatorios|" + message, "ana|Relatorios|" + sql}));
}

// Each of the three operations rejects a flag it has no branch for, but each logs that
// differently.
TEST_F(TdmErrors, FlagsWithoutAlternative) {
  // "Consulta" without a flag meets the declared default 5.
  const auto consulta = Call("DWServerEventsTAB_GERAL", "Consulta", {{"Rotina", "R"}, {"Usuario", "U"}});
  EXPECT_FALSE(consulta.Param("TABELA").has_value());
  EXPECT_NE(consulta.Param("RESPOSTA")
                ->find("Erro na consulta na rotina R" + CR +
                       "Erro do servidor. Nenhuma alternativa no flag de consulta." + CR + CR),
            std::string::npos);
  auto log = host_.Log();
  // Consulta logs three entries, with no SQL line because no SQL was built, and writes one error
  // log row.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "    Rotina: R   Usuario: U");
  EXPECT_EQ(log[2], kHyphens);
  EXPECT_EQ(ErrLogRows(),
            (std::vector<std::string>{"U|R|Erro do servidor. Nenhuma alternativa no flag de consulta."}));

  host_.ClearLog();
  // Grava with flag 5 logs one entry and adds a second error log row.
  EXPECT_EQ(Send("Grava", 5, {{"Rotina", "R"}, {"Usuario", "U"}}).Param("RESPOSTA"),
            "Erro do servidor. Nenhuma alternativa no flag de gravação.");
  ASSERT_EQ(host_.Log().size(), 1u);
  EXPECT_EQ(ErrLogRows().size(), 2u);

  host_.ClearLog();
  // Exclui with flag 999 writes neither a host log entry nor an error log row, so the count stays
  // 2.
  EXPECT_EQ(Send("Exclui", 999, {{"Numero", "abc"}}).Param("RESPOSTA"),
            "Erro do servidor. Nenhuma alternativa no flag de exclusão.");
  EXPECT_TRUE(host_.Log().empty());
  EXPECT_EQ(ErrLogRows().size(), 2u);
}

TEST_F(TdmErrors, UnreadableFlagStillLogsTheFirstEntriesThenFails) {
  // The handler fails reading the flag, takes its error path, and fails again when the error path
  // reads the flag once more: the listener answers that with status 500 and the message.
  const auto bad =
      Call("DWServerEventsTAB_GERAL", "Consulta", {{"Flag", "abc"}, {"Rotina", "R"}, {"Usuario", "U"}});
  // The listener answers the second failure itself: status 500 with the bare message as the body.
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, "'abc' is not a valid integer value");
  const auto log = host_.Log();
  // Only the header and the Rotina/Usuario line reach the host log before that second failure.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(StartsWith(log[0], "Consulta -> "));
  EXPECT_TRUE(log[0].ends_with(CR + "'abc' is not a valid integer value"));
  EXPECT_EQ(log[1], "    Rotina: R   Usuario: U");
}

// A Tabela3 that is not valid JSON fails the request before the user is saved: only ADMIN remains,
// and the reply text is what the error log row holds.
TEST_F(TdmErrors, MalformedSecondTableFailsBeforeTheOperation) {
  const auto reply = Send("Grava", 100,
                          {{"Tabela", UserRow(0, "novo", "1", false)},
                           {"Tabela3", "{\"ObjectType\":[}"},
                           {"Usuario", "U"},
                           {"Rotina", "R"}});
  ASSERT_TRUE(reply.Param("RESPOSTA").has_value());
  EXPECT_FALSE(reply.Param("RESPOSTA")->empty());
  EXPECT_EQ(Scalar("Select count(*) From T01_USUARI"), "1");  // nothing saved
  ASSERT_EQ(ErrLogRows().size(), 1u);
  EXPECT_EQ(ErrLogRows()[0], "U|R|" + *reply.Param("RESPOSTA"));
}

TEST_F(TdmErrors, UnreachableDatabaseLogsTheErrorLogFailureToo) {
  // Pointing the host at a database file that does not exist makes both the operation and the
  // error log write fail.
  host_.SetLocalDB((database_.parent_path() / "nao-existe.fdb").string());
  const auto reply =
      Send("Exclui", 100, {{"Numero", "42"}, {"NumUsuario", "1"}, {"Usuario", "U"}, {"Rotina", "R"}});
  ASSERT_TRUE(reply.Param("RESPOSTA").has_value());
  const std::string message = *reply.Param("RESPOSTA");
  EXPECT_FALSE(message.empty());
  const auto log = host_.Log();
  // The Exclui entry ends with the message and " Numero 42"; three entries follow for the failed
  // error log write: where it failed, the failure text, and the notice that further failures stay
  // hidden.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(StartsWith(log[0], "Exclui --> "));
  EXPECT_TRUE(log[0].ends_with(CR + message + " Numero 42"));
  EXPECT_TRUE(StartsWith(log[1], "Erro na gravação do Log em "));
  EXPECT_FALSE(log[2].empty());
  EXPECT_EQ(log[3],
            "As próximas falhas na gravação do Log não serão mostradas até que ela volte a funcionar.");

  // The login answers its own error text.
  host_.ClearLog();
  // Login does not use the generic error reply: it answers its own text and writes a single entry.
  const auto login =
      Call("DWServerEventsT01_USUARI", "ValidaUsuario", {{"Usuario", "admin"}, {"Senha", "admin"}});
  EXPECT_TRUE(StartsWith(*login.Param("RESPOSTA"), "Ocorreu um erro na consulta no banco de dados." + CR));
  ASSERT_EQ(host_.Log().size(), 1u);
  EXPECT_TRUE(StartsWith(host_.Log()[0], "ValidaUsuario --> " + CR));
}

// An error log the database refuses to write (here a table that raises on every insert) is
// reported once, not with every failed request; the request is answered all the same, and the
// log says when the error log works again and how many rows it lost.
TEST_F(TdmErrors, AnErrorLogThatCannotBeWrittenIsReportedOnce) {
  // The trigger makes every insert into the error log raise, so no error log row can be written.
  Exec("create exception E_CHEIO 'Disco cheio'");
  Exec("create trigger T99_CHEIO for T99_ErrLog before insert as begin exception E_CHEIO; end");
  const auto failing = [&] {
    return Send("Grava", 999, {{"Usuario", "U"}, {"Rotina", "R"}}).Param("RESPOSTA");
  };
  // Each of the three failing saves still gets its normal answer.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(failing(), "Erro do servidor. Nenhuma alternativa no flag de gravação.");
  std::vector<std::string> log = host_.Log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return StartsWith(e, "Erro na gravação do Log em "); }),
            1);
  // Each request logs its own entry, 3 in all, and the failed error log write is reported just
  // once in 3 entries: 6 in all.
  EXPECT_EQ(log.size(), 3u + 3u);
  EXPECT_TRUE(ErrLogRows().empty());

  // With the trigger gone, the next failure logs its entry and then a notice that the error log
  // works again.
  Exec("drop trigger T99_CHEIO");
  host_.ClearLog();
  failing();
  log = host_.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(StartsWith(log[1], "A gravação do Log voltou a funcionar em ")) << log[1];
  // The notice counts the 3 rows lost while the error log was down; the new failure's row is then
  // written, giving 1.
  EXPECT_TRUE(log[1].ends_with(" (3 registro(s) não gravado(s)).")) << log[1];
  EXPECT_EQ(ErrLogRows().size(), 1u);
}

// An update check answers "OK" and raises the host's updateChecks and requests counters by one
// each.
TEST_F(TdmErrors, UpdateCheckAnswersTheStatusAndCountsModules) {
  const int before = host_.requests;
  const auto reply = Call("DWServerEventsFerramentas", "AtualizaServidor", {});
  EXPECT_EQ(reply.Param("RESPOSTA"), "OK");
  EXPECT_EQ(host_.updateChecks, 1);
  EXPECT_EQ(host_.requests, before + 1);
}

TEST_F(TdmErrors, EventListingsShowTheDeclarations) {
  // An empty group name lists every event group, each prefixed "TDM." and separated by '|'.
  const auto groups = Call("", "GetServerEventsList", {});
  EXPECT_EQ(groups.Param("RESULT"),
            "TDM.DWServerEventsT01_USUARI|TDM.DWServerEventsFerramentas|TDM.DWServerEventsTAB_GERAL");
  EXPECT_EQ(
      Call("DWServerEventsFerramentas", "GETEVENTS", {}).Param("RESULT"),
      R"([{"serverevents":[{"eventname":"AtualizaServidor", "jsonmode":"jmDataware", "params":[{"typeobject":"toParam", "objectdirection":"odOUT", "objectvalue":"ovString", "paramname":"Resposta", "encoded":"true", "default":""}]}]}])");
  const auto geral = Call("DWServerEventsTAB_GERAL", "GETEVENTS", {}).Param("RESULT");
  ASSERT_TRUE(geral.has_value());
  // The Flag parameter of Consulta is declared as an integer input whose default is sent in
  // encoded form.
  const std::string flag =
      R"({"typeobject":"toParam", "objectdirection":"odIN", "objectvalue":"ovInteger", "paramname":"Flag", "encoded":"true", "default":"NQ=="})";
  EXPECT_NE(geral->find(R"({"eventname":"Consulta", "jsonmode":"jmDataware", "params":[)" + flag),
            std::string::npos);
  EXPECT_NE(geral->find(R"("paramname":"Numero2", "encoded":"true", "default":""}]})"), std::string::npos);
  const auto users = Call("DWServerEventsT01_USUARI", "GETEVENTS", {}).Param("RESULT");
  EXPECT_NE(users->find(R"("eventname":"NovaSenha")"), std::string::npos);
  // The users group declares NovaSenha but no Consulta event.
  EXPECT_EQ(users->find("Consulta"), std::string::npos);
}

// Two failing raw queries run at once: each writes 4 host log entries, 8 in all, and 2 error log
// rows, 4 in all.
TEST_F(TdmErrors, ConcurrentFailuresKeepTheirOwnLogOrder) {
  auto run = [this](const std::string& rotina) {
    Send("Consulta", 999, {{"Filtro", "Select * From X_" + rotina}, {"Rotina", rotina}, {"Usuario", "u"}});
  };
  std::thread a(run, "A"), b(run, "B");
  a.join();
  b.join();
  const auto log = host_.Log();
  ASSERT_EQ(log.size(), 8u);
  // The closing hyphen rows cannot be told apart, so only the three entries that name a routine
  // are kept; for each routine they must stay in header, Rotina, SQL order even when the two sets
  // interleave.
  for (const std::string rotina : {"A", "B"}) {
    std::vector<std::string> own;
    for (const auto& entry : log)
      if (entry.find("X_" + rotina) != std::string::npos ||
          entry.find("Rotina: " + rotina) != std::string::npos)
        own.push_back(entry);
    ASSERT_EQ(own.size(), 3u) << rotina;
    EXPECT_TRUE(StartsWith(own[0], "Consulta -> "));
    EXPECT_EQ(own[1], "    Rotina: " + rotina + "   Usuario: u");
    EXPECT_EQ(own[2], "       SQL: Select * From X_" + rotina);
  }
  EXPECT_EQ(ErrLogRows().size(), 4u);
}

}  // namespace
}  // namespace livrexa::test
