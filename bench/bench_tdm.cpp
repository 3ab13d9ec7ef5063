// Throughput of the handler module over HTTP against the same work done in-process.
//
// (a) "Consulta" requests through the listener with TDM (HTTP, decoding, module, gateway,
//     dataset text, reply envelope), at 1 and 8 concurrent connections;
// (b) the same statement run and serialized in-process through the gateway (connection from the
//     pool, query, dataset text, base64 parameter text): the limit of this design.
// Reported: requests per second of each and the ratio a/b. Everything runs on loopback with a
// bounded number of requests.
//
//   bench_tdm [--requests N]     (per thread and case; default 400)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "handlers/gateway/connection.h"
#include "handlers/gateway/query.h"
#include "handlers/gateway/tools.h"
#include "handlers/host_services.h"
#include "handlers/tdm.h"
#include "rest/http/allocator_tuning.h"
#include "rest/listener/listener.h"
#include "rest/params/json_value.h"
#include "rest/wire/text_codec.h"

namespace fs = std::filesystem;
using namespace livrexa;

namespace {

class BenchHost : public THostServices {
 public:
  explicit BenchHost(std::string db) : db_(std::move(db)) {}
  void AppendLog(const std::string&) override {}
  void AddRequest() override {}
  std::string LocalDB() const override { return db_; }
  std::string Title() const override { return "bench"; }
  std::string StatusAtualizacao() const override { return "OK"; }
  void SetStatusAtualizacao(const std::string&) override {}
  void CheckUpdate() override {}
  std::string SupportAddress() const override { return {}; }

 private:
  std::string db_;
};

std::string Request(const std::string& query) {
  return "GET /DWServerEventsTAB_GERAL/Consulta?" + query +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic VGl2ZWw6VGl2ZWwxOTY4\r\nConnection: "
         "close\r\n\r\n";
}

bool Exchange(uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  std::string reply;
  char buf[65536];
  for (ssize_t n; ok && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return ok && reply.rfind("HTTP/1.1 200", 0) == 0 && reply.find("\"TABELA\":\"") != std::string::npos;
}

template <class Work>
double Rate(int threads, int perThread, Work work) {
  std::atomic<int> failures{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i = 0; i < perThread; ++i)
        if (!work()) ++failures;
    });
  for (auto& th : pool) th.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failures) std::fprintf(stderr, "  %d failed requests\n", failures.load());
  return threads * perThread / seconds;
}

bool InProcess(const std::string& db, const std::string& sql) {
  TFbConnection connection([&] { return db; });
  TFbQuery query(connection);
  query.SQL.Add(sql);
  query.Open();
  TJSONValue value;
  value.SetEncoding(TEncodeSelect::esASCII);
  value.LoadFromDataset("temp", query, true, TJsonMode::jmDataware, "", "", false, false);
  return !EncodeText(value.ToJSON()).empty();
}

void Fill(const std::string& db) {
  TFbConnection connection([&] { return db; }, nullptr);
  TFbQuery query(connection);
  connection.StartTransaction();
  query.SQL.Add("Insert into T01_USUARI (T01_Usuario, T01_Senha, T01_Desativado) Values (:p00, :p01, False)");
  for (int i = 0; i < 49; ++i) {
    query.ParamByName("p00").SetAsString("usuário " + std::to_string(i));
    query.ParamByName("p01").SetAsString("5AEA18D715B6");
    query.ExecSQL();
  }
  query.SQL.Clear();
  query.SQL.Add("Insert into T99_ErrLog (T99_Data, T99_Hora, T99_Usuario, T99_Rotina, T99_Descricao) ");
  query.SQL.Add("Values (current_date, current_time, 'ana', 'Acervo', :p00)");
  for (int i = 0; i < 1000; ++i) {
    query.ParamByName("p00").SetAsString("Falha de teste número " + std::to_string(i) +
                                         " na rotina de acervo");
    query.ExecSQL();
  }
  connection.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  TuneAllocatorForLargeTexts();  // as the server does
  int perThread = 400;
  std::string only;  // "http" or "local": run only that side of the first case (for profiling)
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--requests") perThread = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--only") only = argv[i + 1];
  }

  char pattern[] = "/tmp/livrexa-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  TFbEnvironment::Instance().SetFolder(root / "firebird");
  TFbEnvironment::Instance().Activate();
  const fs::path db = root / "bench.fdb";
  const fs::path source = fs::path(LIVREXA_SOURCE_DIR);
  const auto created =
      RunFirebirdTool(source / "scripts" / "create-db.sh",
                      {"--demo", "--firebird-dir", (root / "firebird").string(), db.string()});
  if (created.ExitCode != 0) {
    std::fprintf(stderr, "create-db failed: %s\n", created.Output.c_str());
    return 1;
  }
  Fill(db.string());

  BenchHost host(db.string());
  SetHost(&host);
  TRESTServicePooler listener;
  listener.ServicePort = 0;
  listener.BindAddresses = {"127.0.0.1"};
  listener.SetServerMethodClass(TServerMethodClass::Of<TDM>());
  listener.SetActive(true);
  const uint16_t port = listener.BoundPort();

  struct Case {
    const char* name;
    std::string query;
    std::string sql;
    int perThreadDivisor;
  } cases[] = {
      {"Consulta 100 (50 users)", "Flag=100",
       "Select T01_NumUsuario, T01_Usuario, T01_Desativado, T01_Senha From T01_USUARI Where T01_Exclusao is "
       "Null "
       "and not T01_Desativado Order by T01_Usuario",
       1},
      {"Consulta 999 (1,000 rows)", "Flag=999&Filtro=Select%20*%20From%20T99_ErrLog",
       "Select * From T99_ErrLog", 4},
  };
  if (!only.empty()) {
    const std::string request = Request(cases[0].query);
    const double rate = only == "http"
                            ? Rate(1, perThread, [&] { return Exchange(port, request); })
                            : Rate(1, perThread, [&] { return InProcess(db.string(), cases[0].sql); });
    std::printf("%s %s: %.0f req/s\n", cases[0].name, only.c_str(), rate);
    listener.SetActive(false);
    SetHost(nullptr);
    TFbPool::Shared().Clear();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
  }
  std::printf("%-28s %8s %14s %14s %8s\n", "case", "threads", "HTTP req/s", "in-proc req/s", "ratio");
  for (const auto& c : cases) {
    for (int threads : {1, 8}) {
      const int n = std::max(10, perThread / c.perThreadDivisor / (threads == 1 ? 1 : 2));
      const std::string request = Request(c.query);
      Rate(threads, 5, [&] { return Exchange(port, request); });  // warm the pool
      const double http = Rate(threads, n, [&] { return Exchange(port, request); });
      const double local = Rate(threads, n, [&] { return InProcess(db.string(), c.sql); });
      std::printf("%-28s %8d %14.0f %14.0f %8.2f\n", c.name, threads, http, local, http / local);
    }
  }
  listener.SetActive(false);
  SetHost(nullptr);
  TFbPool::Shared().Clear();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
