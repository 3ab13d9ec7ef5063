// Time to answer a request from one address while another address attacks the listener with
// slow and idle connections, over loopback.
//
// The listener (with TDM on a demo database, default limits) serves "Consulta" 120. From
// 127.0.0.2: N connections that send their request head one byte every 200 ms (slowloris), and N
// that connect, send nothing and connect again whenever they are closed. From 127.0.0.1, once the
// attack runs: R requests one after another, each timed from connect to the last reply byte;
// then from 127.0.0.3 (a computer lab behind one address) rounds of L requests at once.
// Reported: median, 90th percentile and worst time and the requests not answered 200, against
// the same requests without attack.
//
//   bench_slow_clients [--connections 300] [--requests 50] [--lab 64]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "handlers/gateway/connection.h"
#include "handlers/gateway/tools.h"
#include "handlers/host_services.h"
#include "handlers/tdm.h"
#include "rest/listener/listener.h"

namespace fs = std::filesystem;
using namespace livrexa;
using Clock = std::chrono::steady_clock;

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

int ConnectFrom(uint16_t port, const char* source) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

const std::string kRequest =
    "GET /DWServerEventsTAB_GERAL/Consulta?Flag=120 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    "Authorization: Basic VGl2ZWw6VGl2ZWwxOTY4\r\n\r\n";

// Seconds from connect to the end of the reply; negative when no reply came.
double TimedRequest(uint16_t port, const char* source = "127.0.0.1") {
  const auto start = Clock::now();
  const int fd = ConnectFrom(port, source);
  if (fd < 0) return -1;
  timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[16384];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
  ::close(fd);
  if (reply.rfind("HTTP/1.1 200", 0) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// `rounds` rounds of `lab` requests sent at once from 127.0.0.3.
std::vector<double> LabRequests(uint16_t port, int lab, int rounds) {
  std::vector<double> times(static_cast<size_t>(lab * rounds));
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::thread> clients;
    for (int i = 0; i < lab; ++i)
      clients.emplace_back([&, slot = round * lab + i] { times[slot] = TimedRequest(port, "127.0.0.3"); });
    for (auto& client : clients) client.join();
  }
  return times;
}

void Report(const char* name, std::vector<double> times) {
  const size_t failed =
      static_cast<size_t>(std::count_if(times.begin(), times.end(), [](double t) { return t < 0; }));
  times.erase(std::remove_if(times.begin(), times.end(), [](double t) { return t < 0; }), times.end());
  std::sort(times.begin(), times.end());
  if (times.empty()) {
    std::printf("%-28s every request failed\n", name);
    return;
  }
  const auto at = [&](double q) {
    return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))];
  };
  std::printf("%-28s %10.1f %10.1f %10.1f %8zu\n", name, at(0.5) * 1000, at(0.9) * 1000, times.back() * 1000,
              failed);
}

}  // namespace

int main(int argc, char** argv) {
  int connections = 300;
  int requests = 50;
  int lab = 64;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--connections") connections = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--requests") requests = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--lab") lab = std::atoi(argv[i + 1]);
  }
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  char pattern[] = "/tmp/livrexa-bench-slow-XXXXXX";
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
  BenchHost host(db.string());
  SetHost(&host);
  TRESTServicePooler listener;
  listener.ServicePort = 0;
  listener.BindAddresses = {"127.0.0.1"};
  listener.SetServerMethodClass(TServerMethodClass::Of<TDM>());
  listener.SetActive(true);
  const uint16_t port = listener.BoundPort();

  std::vector<double> quiet;
  for (int i = 0; i < requests; ++i) quiet.push_back(TimedRequest(port));
  const std::vector<double> lab_quiet = LabRequests(port, lab, 3);

  std::atomic<bool> stop{false};
  std::atomic<long> reconnects{0};
  std::vector<int> slow;
  for (int i = 0; i < connections; ++i) slow.push_back(ConnectFrom(port, "127.0.0.2"));
  std::thread trickle([&] {
    const std::string head = "GET /DWServerEventsTAB_GERAL/Consulta HTTP/1.1\r\nHost: h\r\nX-Pad: ";
    for (size_t at = 0; !stop; ++at) {
      for (int& fd : slow) {
        if (fd < 0) continue;
        if (::send(fd, head.data() + at % head.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN) {
          // Closed by the server (its slot given to a newcomer, or the head deadline): again.
          ::close(fd);
          fd = ConnectFrom(port, "127.0.0.2");
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::thread reconnect([&] {
    std::vector<int> idle(static_cast<size_t>(connections), -1);
    while (!stop) {
      for (int& fd : idle) {
        if (fd >= 0) {
          char c;
          const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
          ::close(fd);
        }
        fd = ConnectFrom(port, "127.0.0.2");
        ++reconnects;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const int fd : idle)
      if (fd >= 0) ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<double> attacked;
  for (int i = 0; i < requests; ++i) attacked.push_back(TimedRequest(port));
  const std::vector<double> lab_attacked = LabRequests(port, lab, 3);
  stop = true;
  trickle.join();
  reconnect.join();
  for (const int fd : slow)
    if (fd >= 0) ::close(fd);

  std::printf("%d slow + %d idle reconnecting connections from 127.0.0.2 (%ld connects); %d requests\n",
              connections, connections, reconnects.load(), requests);
  std::printf("%-28s %10s %10s %10s %8s\n", "from 127.0.0.1", "median ms", "p90 ms", "worst ms", "failed");
  Report("without attack", quiet);
  Report("during attack", attacked);
  std::printf("%d at once from 127.0.0.3, 3 rounds\n", lab);
  Report("without attack", lab_quiet);
  Report("during attack", lab_attacked);
  listener.SetActive(false);
  SetHost(nullptr);
  TFbPool::Shared().Clear();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
