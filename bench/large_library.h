#pragma once
// What the large-library generator and the benchmarks that run on its database share: where the
// database lives, the embedded engine's folder, a host for the handler module, and a plain HTTP
// client for the listener on loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "handlers/gateway/connection.h"
#include "handlers/host_services.h"
#include "handlers/tdm.h"
#include "handlers/tdm_dispatch.h"
#include "rest/http/allocator_tuning.h"
#include "rest/listener/listener.h"

namespace livrexa::bench {

namespace fs = std::filesystem;

// build/large/ of the source tree (never in git), or LIVREXA_LARGE_DIR.
inline fs::path LargeDir() {
  if (const char* dir = std::getenv("LIVREXA_LARGE_DIR")) return dir;
  return fs::path(LIVREXA_SOURCE_DIR) / "build" / "large";
}
inline fs::path LargeDatabase() {
  return LargeDir() / "library.fdb";
}

// The engine's folder beside the database, set before the first attachment.
inline void UseLargeFirebirdFolder() {
  TFbEnvironment::Instance().SetFolder(LargeDir() / "firebird");
  TFbEnvironment::Instance().Activate();
}

// Fails with a message that says how to make the database when it is not there.
inline bool RequireLargeDatabase() {
  if (fs::exists(LargeDatabase())) return true;
  std::fprintf(stderr, "no large library at %s: run scripts/make-large-library.sh first\n",
               LargeDatabase().c_str());
  return false;
}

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

// %XX for every byte outside the unreserved characters of a URL query.
inline std::string UrlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  return out;
}

// A GET of an event with its query, with the clients' credentials, one request per connection.
inline std::string EventRequest(std::string_view group, std::string_view event, std::string_view query) {
  std::string r = "GET /";
  r += group;
  r += "/";
  r += event;
  if (!query.empty()) {
    r += "?";
    r += query;
  }
  r += " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic VGl2ZWw6VGl2ZWwxOTY4\r\nConnection: "
       "close\r\n\r\n";
  return r;
}

// Sends the request on a new connection and reads the reply to its end. An empty result when the
// connection failed.
inline std::string Exchange(uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    static thread_local std::string buf(1 << 20, '\0');
    for (ssize_t n; (n = ::recv(fd, buf.data(), buf.size(), 0)) > 0;)
      reply.append(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

// Resident memory of a process in bytes (VmRSS of /proc/<pid>/status), 0 when unreadable.
inline uint64_t ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

// The server as the executable runs it (allocator tuned, every flag registered, the listener with
// the handler module) in a child process, on the large library.
struct TServerChild {
  pid_t pid = -1;
  uint16_t port = 0;

  bool Start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      TuneAllocatorForLargeTexts();
      RegisterCatalogueOperations();
      RegisterCirculationOperations();
      static BenchHost host(LargeDatabase().string());
      SetHost(&host);
      static TRESTServicePooler listener;
      listener.ServicePort = 0;
      listener.BindAddresses = {"127.0.0.1"};
      listener.SetServerMethodClass(TServerMethodClass::Of<TDM>());
      listener.SetActive(true);
      const uint16_t bound = listener.BoundPort();
      [[maybe_unused]] const ssize_t written = ::write(fds[1], &bound, sizeof bound);
      ::close(fds[1]);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    const bool ok = ::read(fds[0], &port, sizeof port) == sizeof port;
    ::close(fds[0]);
    return ok;
  }
  void Stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~TServerChild() { Stop(); }
};

// Samples a process's resident size every 2 ms while it lives.
class TRssSampler {
 public:
  explicit TRssSampler(pid_t pid) : pid_(pid), peak_(ResidentBytes(pid)) {
    thread_ = std::thread([this] {
      while (!done_) {
        const uint64_t now = ResidentBytes(pid_);
        if (now > peak_) peak_ = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~TRssSampler() { Stop(); }
  uint64_t Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  pid_t pid_;
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> peak_;
  std::thread thread_;
};

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The median of a list of times (the list is reordered).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace livrexa::bench
