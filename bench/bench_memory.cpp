// Memory of the server process while large requests and a large reply go through it.
//
// The server (listener with TDM on a demo database, allocator tuned as the executable does) runs
// in a child process; this process sends it, over loopback, one request at a time and samples the
// child's resident size (/proc/<pid>/status, VmRSS) every 2 ms meanwhile. Reported per case: the
// body or reply size, the peak above the baseline measured just before (also as a multiple of
// the size), and what is still held above that baseline half a second after the reply.
//
//   bench_memory [--sizes 1,50,200] [--reply 100]     (MB)
//
// Cases: a form body ("Consulta" 120 with a large "Filtro" item), a multipart body (the same as a
// parameter JSON field), and a "Consulta" 999 whose result holds the given megabytes of text.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "handlers/gateway/connection.h"
#include "handlers/gateway/tools.h"
#include "handlers/host_services.h"
#include "handlers/tdm.h"
#include "handlers/tdm_dispatch.h"
#include "rest/http/allocator_tuning.h"
#include "rest/listener/listener.h"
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

// The server: never returns.
[[noreturn]] void Serve(const fs::path& root, const fs::path& db, int report_fd) {
  (void)root;
  TuneAllocatorForLargeTexts();
  RegisterCatalogueOperations();
  RegisterCirculationOperations();
  static BenchHost host(db.string());
  SetHost(&host);
  static TRESTServicePooler listener;
  listener.ServicePort = 0;
  listener.BindAddresses = {"127.0.0.1"};
  listener.SetServerMethodClass(TServerMethodClass::Of<TDM>());
  listener.SetActive(true);
  const uint16_t port = listener.BoundPort();
  [[maybe_unused]] const ssize_t written = ::write(report_fd, &port, sizeof port);
  ::close(report_fd);
  for (;;) ::pause();
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Sends the request and reads the whole reply; returns its size (0 when it failed).
size_t Exchange(uint16_t port, const std::string& request, std::string* status_line = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 0;
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  size_t received = 0;
  std::string head;
  char buf[1 << 16];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
    if (head.size() < 200) head.append(buf, static_cast<size_t>(std::min<ssize_t>(n, 200)));
    received += static_cast<size_t>(n);
  }
  ::close(fd);
  if (status_line) *status_line = head.substr(0, head.find('\r'));
  return received;
}

const std::string kAuth = "Authorization: Basic VGl2ZWw6VGl2ZWwxOTY4\r\n";

std::string Post(const std::string& path, const std::string& content_type, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAuth + "Content-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string FormRequest(size_t bytes) {
  std::string body = "Flag=120&Filtro=";
  body.append(bytes - body.size(), 'a');
  return Post("/DWServerEventsTAB_GERAL/Consulta", "application/x-www-form-urlencoded", body);
}

std::string MultipartRequest(size_t bytes) {
  const std::string boundary = "bench-boundary-7";
  const std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"Filtro\"\r\n\r\n";
  const std::string param = R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", )"
                            R"("ValueType":"ovString", "Filtro":")";
  const std::string tail = "\"}\r\n--" + boundary + "--\r\n";
  const size_t room = bytes - head.size() - param.size() - tail.size();
  const std::string value = EncodeText(std::string(room / 4 * 3, 'b'));
  return Post("/DWServerEventsTAB_GERAL/Consulta?Flag=120", "multipart/form-data; boundary=" + boundary,
              head + param + value + tail);
}

// A raw query whose result is `rows` rows of 8,000 characters.
std::string ReplyRequest(size_t rows) {
  const std::string sql =
      "select cast(lpad('', 8000, 'x') as varchar(8000)) as t from rdb$types a, "
      "rdb$types b rows " +
      std::to_string(rows);
  std::string encoded;
  for (const unsigned char c : sql) {
    if (std::isalnum(c)) {
      encoded.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  return Post("/DWServerEventsTAB_GERAL/Consulta", "application/x-www-form-urlencoded",
              "Flag=999&Filtro=" + encoded);
}

struct Sample {
  long baseline = 0, peak = 0, after = 0;
  size_t reply = 0;
  std::string status;
};

Sample Measure(pid_t server, uint16_t port, const std::string& request) {
  Sample s;
  s.baseline = ResidentKiB(server);
  std::atomic<bool> done{false};
  std::atomic<long> peak{s.baseline};
  std::thread sampler([&] {
    while (!done) {
      const long now = ResidentKiB(server);
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  s.reply = Exchange(port, request, &s.status);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  done = true;
  sampler.join();
  s.peak = peak;
  s.after = ResidentKiB(server);
  return s;
}

std::vector<int> Numbers(const std::string& list) {
  std::vector<int> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) out.push_back(std::atoi(item.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1, 50, 200};
  int reply_mb = 100;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--sizes") sizes = Numbers(argv[i + 1]);
    if (std::string(argv[i]) == "--reply") reply_mb = std::atoi(argv[i + 1]);
  }
  char pattern[] = "/tmp/livrexa-bench-memory-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  const fs::path db = root / "bench.fdb";
  TFbEnvironment::Instance().SetFolder(root / "firebird");
  TFbEnvironment::Instance().Activate();
  const auto created =
      RunFirebirdTool(fs::path(LIVREXA_SOURCE_DIR) / "scripts" / "create-db.sh",
                      {"--demo", "--firebird-dir", (root / "firebird").string(), db.string()});
  if (created.ExitCode != 0) {
    std::fprintf(stderr, "create-db failed: %s\n", created.Output.c_str());
    return 1;
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 1;
  const pid_t server = ::fork();
  if (server == 0) {
    ::close(pipe_fds[0]);
    Serve(root, db, pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  uint16_t port = 0;
  if (::read(pipe_fds[0], &port, sizeof port) != sizeof port) return 1;
  ::close(pipe_fds[0]);

  // Warm up: the engine, the pool and the first statements allocate once.
  Exchange(port, FormRequest(4096));
  Exchange(port, MultipartRequest(4096));
  Exchange(port, ReplyRequest(10));

  std::printf("%-24s %10s %12s %8s %12s  %s\n", "case", "size MB", "peak MB", "x size", "after MB", "status");
  const auto report = [](const std::string& name, double size_mb, const Sample& s) {
    const double peak = (s.peak - s.baseline) / 1024.0;
    std::printf("%-24s %10.1f %12.1f %8.2f %12.1f  %s\n", name.c_str(), size_mb, peak, peak / size_mb,
                (s.after - s.baseline) / 1024.0, s.status.c_str());
  };
  for (const int mb : sizes) {
    const size_t bytes = static_cast<size_t>(mb) << 20;
    report("form body", mb, Measure(server, port, FormRequest(bytes)));
    report("multipart body", mb, Measure(server, port, MultipartRequest(bytes)));
  }
  const size_t rows = (static_cast<size_t>(reply_mb) << 20) / 8000;
  const Sample s = Measure(server, port, ReplyRequest(rows));
  report("Consulta 999 data", reply_mb, s);
  report("  same, as reply body", s.reply / 1048576.0, s);

  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
