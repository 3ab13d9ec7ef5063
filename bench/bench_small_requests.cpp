// Small requests against the limit of this design: "Consulta" 100 (the list of 50 users) over
// HTTP through the listener with TDM (a), against the sum of its two parts measured alone in the
// same run:
//   (b) the bare HTTP engine on the same socket loop answering the very same reply bytes, with no
//       listener work (accept, read, parse, write, close);
//   (c) the same statement run, serialized and encoded in-process through the gateway
//       (connection from the pool, query, dataset text, base64 parameter text).
// The composite limit of one request is the time of (b) plus the time of (c); at 8 connections
// it is the rate 1 / (1/rate(b) + 1/rate(c)) with both measured at 8. Reported: the rates and
// the ratio of (a) to the composite limit.
//
// The three take turns in short runs (the order changing every round), so the load of anything
// else on the machine falls on all of them alike. One request per connection, loopback only.
//
// Also shown: the rate of the listener's own work for the request called in-process, without a
// socket (decoding, module, query, reply envelope).
//
//   bench_small_requests [--requests N] [--rounds N] [--only http|local|bare|process|barequery]
//     (barequery: the bare engine running the in-process query in its handler)
//     (requests per run, default 200; rounds, default 10; --only runs one side for profiling)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/large_library.h"
#include "handlers/gateway/connection.h"
#include "handlers/gateway/query.h"
#include "handlers/gateway/tools.h"
#include "rest/http/http_request.h"
#include "rest/http/http_server.h"
#include "rest/params/json_value.h"
#include "rest/wire/text_codec.h"

using namespace livrexa;
using namespace livrexa::bench;

namespace {

const char* kUsersSql =
    "Select T01_NumUsuario, T01_Usuario, T01_Desativado, T01_Senha From T01_USUARI \n"
    "Where T01_Exclusao is Null \nand not T01_Desativado \nOrder by T01_Usuario ";

bool InProcess(const std::string& db) {
  TFbConnection connection([&] { return db; });
  TFbQuery query(connection);
  query.SQL.SetText(kUsersSql);
  query.Open();
  TJSONValue value;
  value.SetEncoding(TEncodeSelect::esASCII);
  value.LoadFromDataset("temp", query, true, TJsonMode::jmDataware, "", "", false, false);
  query.Close();
  return !EncodeText(value.ToJSON()).empty();
}

void FillUsers(const std::string& db) {
  TFbConnection connection([&] { return db; }, nullptr);
  TFbQuery query(connection);
  connection.StartTransaction();
  query.SQL.Add("Insert into T01_USUARI (T01_Usuario, T01_Senha, T01_Desativado) Values (:p00, :p01, False)");
  for (int i = 0; i < 49; ++i) {
    query.ParamByName("p00").SetAsString("usuário " + std::to_string(i));
    query.ParamByName("p01").SetAsString("5AEA18D715B6");
    query.ExecSQL();
  }
  connection.Commit();
}

std::string BodyOf(const std::string& reply) {
  const size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// Seconds that `threads` threads take to do `total` pieces of work between them.
double Run(int threads, int total, const std::function<bool()>& work, std::atomic<int>& failures) {
  std::atomic<int> next{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      while (next.fetch_add(1) < total)
        if (!work()) ++failures;
    });
  for (auto& th : pool) th.join();
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  TuneAllocatorForLargeTexts();  // as the server does
  int perRun = 200, rounds = 10;
  std::string only;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--requests") perRun = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--only") only = argv[i + 1];
  }

  char pattern[] = "/tmp/livrexa-bench-small-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  TFbEnvironment::Instance().SetFolder(root / "firebird");
  TFbEnvironment::Instance().Activate();
  const fs::path db = root / "bench.fdb";
  const auto created =
      RunFirebirdTool(fs::path(LIVREXA_SOURCE_DIR) / "scripts" / "create-db.sh",
                      {"--demo", "--firebird-dir", (root / "firebird").string(), db.string()});
  if (created.ExitCode != 0) {
    std::fprintf(stderr, "create-db failed: %s\n", created.Output.c_str());
    return 1;
  }
  FillUsers(db.string());

  BenchHost host(db.string());
  SetHost(&host);
  TRESTServicePooler listener;
  listener.ServicePort = 0;
  listener.BindAddresses = {"127.0.0.1"};
  listener.SetServerMethodClass(TServerMethodClass::Of<TDM>());
  listener.SetActive(true);
  const uint16_t port = listener.BoundPort();
  const std::string request = EventRequest("DWServerEventsTAB_GERAL", "Consulta", "Flag=100");
  const std::string sample = Exchange(port, request);
  const std::string expected = BodyOf(sample);
  if (sample.rfind("HTTP/1.1 200", 0) != 0 || expected.find("\"TABELA\":\"") == std::string::npos) {
    std::fprintf(stderr, "unexpected reply:\n%.300s\n", sample.c_str());
    return 1;
  }

  HttpServerOptions options;
  options.BindAddresses = {"127.0.0.1"};
  HttpServer bare(options, [&expected](const HttpRequest&, HttpReply& reply, HttpEarlyReply&) {
    reply.AddHeader("Access-Control-Allow-Origin", "*");
    reply.AddHeader("Content-Type", "application/json; charset=ansi");
    reply.AddHeader("Content-Encoding", "ansi");
    reply.body = expected;
  });
  bare.Start();
  // The bare engine running the in-process query in its handler: the two parts of the limit on
  // the engine's worker thread, without the listener.
  HttpServer bareQuery(options, [&](const HttpRequest&, HttpReply& reply, HttpEarlyReply&) {
    InProcess(db.string());
    reply.AddHeader("Access-Control-Allow-Origin", "*");
    reply.AddHeader("Content-Type", "application/json; charset=ansi");
    reply.AddHeader("Content-Encoding", "ansi");
    reply.body = expected;
  });
  bareQuery.Start();

  std::atomic<int> failures{0};
  const std::function<bool()> http = [&] { return BodyOf(Exchange(port, request)) == expected; };
  const std::function<bool()> plain = [&] { return BodyOf(Exchange(bare.Port(), request)) == expected; };
  const std::function<bool()> local = [&] { return InProcess(db.string()); };
  const std::function<bool()> plainQuery = [&] {
    return BodyOf(Exchange(bareQuery.Port(), request)) == expected;
  };
  // The listener's whole work for the request (decoding, module, query, reply) without a socket:
  // where the time of (a) beyond (b) goes.
  const std::function<bool()> process = [&] {
    HttpRequest r;
    r.method = "GET";
    r.target = "/DWServerEventsTAB_GERAL/Consulta?Flag=100";
    r.path = "/DWServerEventsTAB_GERAL/Consulta";
    r.query = "Flag=100";
    r.request_line = "GET " + r.target + " HTTP/1.1";
    r.headers = {
        {"Host", "127.0.0.1"}, {"Authorization", "Basic VGl2ZWw6VGl2ZWwxOTY4"}, {"Connection", "close"}};
    r.remote_ip = "127.0.0.1";
    FillDerivedItems(r);
    HttpReply reply;
    struct : HttpEarlyReply {
      void SendEarly(const HttpReply&) override {}
      bool EarlySent() const override { return false; }
    } early;
    listener.ProcessRequest(r, reply, early);
    return reply.status == 200 && reply.body.size() + 40 >= expected.size();
  };

  if (!only.empty()) {
    const auto& work = only == "http"        ? http
                       : only == "bare"      ? plain
                       : only == "process"   ? process
                       : only == "barequery" ? plainQuery
                                             : local;
    const double s = Run(1, perRun * rounds, work, failures);
    std::printf("%s: %.0f rq/s\n", only.c_str(), perRun * rounds / s);
  } else {
    std::printf("Consulta 100 (50 users), %d requests per run, %d rounds, reply %zu bytes\n", perRun, rounds,
                sample.size());
    std::printf("%-8s %12s %12s %12s %14s %8s %16s\n", "threads", "HTTP rq/s", "bare rq/s", "local rq/s",
                "limit rq/s", "ratio", "listener rq/s");
    for (const int threads : {1, 8}) {
      for (const auto* w : {&http, &plain, &local}) Run(threads, perRun / 4, *w, failures);  // warm
      double a = 0, b = 0, c = 0, d = 0;
      for (int r = 0; r < rounds; ++r) {
        // Order a b c, then c b a, ...
        const bool forward = r % 2 == 0;
        if (forward) a += Run(threads, perRun, http, failures);
        c += forward ? 0 : Run(threads, perRun, local, failures);
        b += Run(threads, perRun, plain, failures);
        c += forward ? Run(threads, perRun, local, failures) : 0;
        if (!forward) a += Run(threads, perRun, http, failures);
        d += Run(threads, perRun, process, failures);
      }
      const double n = static_cast<double>(perRun) * rounds;
      const double limit = n / (b + c);
      std::printf("%-8d %12.0f %12.0f %12.0f %14.0f %8.2f %16.0f\n", threads, n / a, n / b, n / c, limit,
                  (n / a) / limit, n / d);
    }
  }
  if (failures) std::printf("failures: %d\n", failures.load());
  bare.Stop();
  bareQuery.Stop();
  listener.SetActive(false);
  SetHost(nullptr);
  TFbPool::Shared().Clear();
  std::error_code ec;
  fs::remove_all(root, ec);
  return failures ? 1 : 0;
}
