// A day at the desk on the large library: 8 clients for 2 minutes, each a librarian's screen
// sending, one request at a time, a mix of collection searches ("Consulta" 320: title, author,
// accession number), availability ("Consulta" 290), reader lookups (310 by name, 130 by
// number), the reader's items (330), loans ("Grava" 210) of holdings found free and returns
// ("Grava" 220) of the client's own loans. The server runs in a child process as the executable
// does. Reported: requests per second, p50 and p99 of each kind and of all, and errors (a status
// other than 200, a failed connection, or a reply whose "Resposta" carries a failure).
//
// Loans change the library: every client returns what it lent before it stops, so a run leaves
// the holdings as it found them (the loan items stay, as at a real desk).
//
//   bench_desk [--clients N] [--seconds N]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/large_library.h"
#include "handlers/gateway/connection.h"
#include "handlers/local_clock.h"
#include "rest/dataset/mem_table.h"
#include "rest/params/json_value.h"
#include "rest/wire/text_codec.h"

using namespace livrexa;
using namespace livrexa::bench;

namespace {

constexpr const char* kTitleStarts[] = {"O Segredo", "A Floresta", "O Menino",  "A Viagem",  "O Rio",
                                        "A Cidade",  "O Mar",      "A Estrela", "O Caminho", "A Casa",
                                        "O Castelo", "A Noite",    "A Lua",     "O Sol",     "A Ilha",
                                        "O Tesouro", "Uma Lenda",  "Meu"};
constexpr const char* kAuthors[] = {"MACHADO", "SILVA", "LIMA",   "SOUZA",
                                    "ALMEIDA", "ROCHA", "ARAÚJO", "NUNES"};
constexpr const char* kNames[] = {"Ana",    "Maria",   "João",   "Pedro", "Lucas",
                                  "Helena", "Beatriz", "Carlos", "Júlia"};

struct TSample {
  std::string kind;
  double ms;
  bool ok;
};

// The text of an output parameter of a reply ("" when null or absent).
std::string Output(const std::string& reply, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const size_t at = reply.find(key);
  if (at == std::string::npos) return {};
  const size_t end = reply.find('"', at + key.size());
  return DecodeText(std::string_view(reply).substr(at + key.size(), end - at - key.size()));
}

bool Ok(const std::string& reply) {
  return reply.rfind("HTTP/1.1 200", 0) == 0;
}

// A "Consulta" answered with its rows, no failure text.
bool ConsultaOk(const std::string& reply) {
  return Ok(reply) && reply.find("\"TABELA\":\"") != std::string::npos && Output(reply, "RESPOSTA").empty();
}

std::string DatasetText(TFDMemTable& table) {
  TJSONValue value;
  value.SetEncoding(TEncodeSelect::esASCII);
  value.LoadFromDataset("temp", table, true, TJsonMode::jmDataware, "", "", false, false);
  return value.ToJSON();
}

std::string FormPost(const std::string& event, const std::string& body) {
  return "POST /DWServerEventsTAB_GERAL/" + event +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic VGl2ZWw6VGl2ZWwxOTY4\r\nConnection: "
         "close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

class TClient {
 public:
  TClient(int id, int clients, uint16_t port) : id_(id), clients_(clients), port_(port), rng_(1000 + id) {}

  void Run(std::chrono::steady_clock::time_point until, std::vector<TSample>& samples) {
    while (std::chrono::steady_clock::now() < until) {
      samples.push_back(Step());
      samples.insert(samples.end(), extra_.begin(), extra_.end());
      extra_.clear();
    }
    while (!lent_.empty()) samples.push_back(Return());
  }

 private:
  struct TLoan {
    int nota, acervo;
  };

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  template <class T, size_t N>
  const char* Pick(const T (&list)[N]) {
    return list[static_cast<size_t>(Int(0, static_cast<int>(N) - 1))];
  }

  TSample Timed(const std::string& kind, const std::string& request, bool (*check)(const std::string&),
                std::string* reply = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    std::string r = Exchange(port_, request);
    const double ms = Seconds(start) * 1e3;
    const bool ok = check(r);
    if (!ok && failures_++ < 3) std::fprintf(stderr, "%s failed: %.300s\n", kind.c_str(), r.c_str());
    if (reply) *reply = std::move(r);
    return {kind, ms, ok};
  }

  TSample Consulta(const std::string& kind, const std::string& query) {
    return Timed(kind, EventRequest("DWServerEventsTAB_GERAL", "Consulta", query), ConsultaOk);
  }

  TSample Step() {
    const int dice = Int(1, 100);
    if (dice <= 25)
      return Consulta("320 titulo", "Flag=320&Filtro2=0&Filtro=" + UrlEncode(Pick(kTitleStarts)));
    if (dice <= 30) return Consulta("320 autor", "Flag=320&Filtro2=8&Filtro=" + UrlEncode(Pick(kAuthors)));
    if (dice <= 35)
      return Consulta("320 numero", "Flag=320&Filtro2=1&Filtro=" + std::to_string(Int(1, 100000)));
    if (dice <= 50) return Consulta("290 titulo", "Flag=290&Filtro=" + UrlEncode(Pick(kTitleStarts)));
    if (dice <= 60) return Consulta("310 leitor", "Flag=310&Filtro=" + UrlEncode(Pick(kNames)));
    if (dice <= 65) return Consulta("130 leitor", "Flag=130&Filtro=" + std::to_string(Int(1, 20000)));
    if (dice <= 75)
      return Consulta("330 itens", "Flag=330&Filtro2=0&Filtro=" + std::to_string(Int(1, 20000)));
    if (dice <= 90 || lent_.empty()) return Loan();
    return Return();
  }

  // The availability of a holding of this client's own share (so two clients never race for one),
  // then its loan when it is free.
  TSample Loan() {
    int acervo = Int(1, 100000 / clients_ - 1) * clients_ + id_;
    std::string reply;
    TSample look = Timed(
        "290 numero",
        EventRequest("DWServerEventsTAB_GERAL", "Consulta", "Flag=290&Filtro=" + std::to_string(acervo)),
        ConsultaOk, &reply);
    // A free item comes back as one row whose lent mark, withdrawal and not-to-lend are clear.
    TFDMemTable rows;
    TJSONValue reader;
    const std::string tabela = Output(reply, "TABELA");
    if (!look.ok || tabela.empty()) return look;
    reader.WriteToDataset(TDatasetType::dtFull, tabela, rows, true);
    if (rows.RecordCount() != 1 || rows.AsBoolean("T09_Emprestado") || rows.AsBoolean("T09_NaoEmprestar") ||
        !rows.IsNull("T09_Baixa"))
      return look;

    extra_.push_back(look);
    TFDMemTable head;
    head.AddFieldDef("T12_NumLeitor", TFieldType::ftInteger);
    head.AddFieldDef("T12_Data", TFieldType::ftDate);
    head.CreateDataSet();
    head.AppendRecord({int64_t{Int(1, 20000)}, Date()});
    TFDMemTable items;
    items.AddFieldDef("T13_NumAcervo", TFieldType::ftInteger);
    items.AddFieldDef("T13_Previsao", TFieldType::ftDate);
    items.CreateDataSet();
    items.AppendRecord({int64_t{acervo}, Date() + 7});
    const std::string body = "Flag=210&Tabela=" + UrlEncode(DatasetText(head)) +
                             "&Tabela2=" + UrlEncode(DatasetText(items)) +
                             "&Usuario=bench&Rotina=Emprestimos";
    TSample loan = Timed("210 emprestimo", FormPost("Grava", body), Ok, &reply);
    const std::string nota = Output(reply, "RESPOSTA");
    loan.ok = loan.ok && !nota.empty() && nota.find_first_not_of("0123456789") == std::string::npos;
    if (loan.ok) lent_.push_back({std::atoi(nota.c_str()), acervo});
    return loan;
  }

  TSample Return() {
    const TLoan loan = lent_.back();
    lent_.pop_back();
    TFDMemTable item;
    item.AddFieldDef("T13_NumEmprest", TFieldType::ftInteger);
    item.AddFieldDef("T13_NumAcervo", TFieldType::ftInteger);
    item.AddFieldDef("T13_Multa", TFieldType::ftFloat);
    item.AddFieldDef("T13_PgtoMulta", TFieldType::ftBoolean);
    item.CreateDataSet();
    item.AppendRecord({int64_t{loan.nota}, int64_t{loan.acervo}, 0.0, false});
    std::string reply;
    TSample s = Timed("220 devolucao",
                      FormPost("Grava", "Flag=220&Tabela=" + UrlEncode(DatasetText(item)) +
                                            "&Usuario=bench&Rotina=Devolucoes"),
                      Ok, &reply);
    s.ok = s.ok && Output(reply, "RESPOSTA") == "OK";
    return s;
  }

  int id_, clients_;
  uint16_t port_;
  std::mt19937 rng_;
  std::vector<TLoan> lent_;
  std::vector<TSample> extra_;  // the lookup before a loan
  int failures_ = 0;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 8, seconds = 120;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--clients") clients = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
  }
  if (!RequireLargeDatabase()) return 1;
  UseLargeFirebirdFolder();
  TServerChild server;
  if (!server.Start()) return 1;

  std::vector<std::vector<TSample>> samples(static_cast<size_t>(clients));
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back(
        [&, c] { TClient(c, clients, server.port).Run(until, samples[static_cast<size_t>(c)]); });
  for (auto& t : threads) t.join();
  const double elapsed = Seconds(start);
  server.Stop();

  std::map<std::string, std::vector<double>> byKind;
  std::vector<double> all;
  std::map<std::string, int> errors;
  int totalErrors = 0;
  for (const auto& list : samples) {
    for (const TSample& s : list) {
      byKind[s.kind].push_back(s.ms);
      all.push_back(s.ms);
      if (!s.ok) ++errors[s.kind], ++totalErrors;
    }
  }
  std::printf("%d clients, %.0f s, %zu requests: %.1f rq/s, p50 %.1f ms, p99 %.1f ms, errors %d\n", clients,
              elapsed, all.size(), static_cast<double>(all.size()) / elapsed, Percentile(all, 0.5),
              Percentile(all, 0.99), totalErrors);
  std::printf("%-16s %8s %10s %10s %8s\n", "kind", "count", "p50 ms", "p99 ms", "errors");
  for (const auto& [kind, times] : byKind)
    std::printf("%-16s %8zu %10.1f %10.1f %8d\n", kind.c_str(), times.size(), Percentile(times, 0.5),
                Percentile(times, 0.99), errors[kind]);
  TFbPool::Shared().Clear();
  return totalErrors == 0 ? 0 : 1;
}
