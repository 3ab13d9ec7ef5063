// The engine against clients that are slow, silent, numerous or sloppy on purpose, over loopback.
// Bounds here are generous upper limits (a loaded machine passes them easily); without the limits
// under test the connections stay open for a minute or more, far beyond them.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "rest/http/http_server.h"
#include "support/http_client.h"

namespace livrexa {
namespace {

using namespace std::chrono_literals;
using test::BuildRequest;
using test::RawReply;
using Clock = std::chrono::steady_clock;

// A connection to 127.0.0.1:port from the given loopback source address (or -1).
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

// Whether the server has closed the connection: waits up to `limit` for end of stream (or a reset).
bool ClosedWithin(int fd, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  char sink[4096];
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n <= 0) return true;
  }
  return false;
}

HttpServerOptions LoopbackOptions() {
  HttpServerOptions options;
  options.BindAddresses = {"127.0.0.1"};
  return options;
}

// The flood test holds some 1,300 descriptors in this one process.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A request sent whole from the given loopback address; the reply as it came.
RawReply AskFrom(uint16_t port, const char* source) {
  const int fd = ConnectFrom(port, source);
  if (fd < 0) return {};
  RawReply reply;
  if (test::SendAllBytes(fd, BuildRequest("GET", "/Consulta", "Host: h\r\n")))
    reply = test::ParseReply(test::ReadUntilClosed(fd, 20s));
  ::close(fd);
  return reply;
}

bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

TEST(HttpLimits, OneAddressWithSlowAndReconnectingClientsCannotKeepOthersOut) {
  RaiseDescriptorLimit();
  HttpServerOptions options = LoopbackOptions();
  options.HeadTimeout = 3s;
  HttpServer server(options, [](HttpRequest& r, HttpReply& reply, HttpEarlyReply&) {
    std::this_thread::sleep_for(50ms);  // a real operation takes a while: the 64 below overlap
    reply.body = "from " + r.remote_ip;
  });
  server.Start();
  const uint16_t port = server.Port();

  // 300 connections that send their head one byte at a time, and 300 that connect, say nothing
  // and connect again whenever they are closed, all from 127.0.0.2: more than the server's slots.
  std::atomic<bool> stop{false};
  std::vector<int> slow;
  for (int i = 0; i < 300; ++i) {
    const int fd = ConnectFrom(port, "127.0.0.2");
    ASSERT_GE(fd, 0);
    slow.push_back(fd);
  }
  std::thread trickle([&] {
    const std::string head = "GET /Consulta HTTP/1.1\r\nHost: h\r\nX-Pad: ";
    for (size_t at = 0; !stop; ++at) {
      for (int& fd : slow) {
        if (::send(fd, head.data() + at % head.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN) {
          ::close(fd);  // evicted or timed out: back in the queue at once
          fd = ConnectFrom(port, "127.0.0.2");
        }
      }
      std::this_thread::sleep_for(200ms);
    }
  });
  std::thread reconnect([&] {
    std::vector<int> idle(300, -1);
    while (!stop) {
      for (int& fd : idle) {
        if (fd >= 0) {
          char c;
          const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
          ::close(fd);
        }
        fd = ConnectFrom(port, "127.0.0.2");
      }
      std::this_thread::sleep_for(20ms);
    }
    for (const int fd : idle)
      if (fd >= 0) ::close(fd);
  });
  std::this_thread::sleep_for(1s);  // the attack is in full swing
  EXPECT_TRUE(WaitFor([&] { return server.ActiveConnections() == options.MaxConnections; }))
      << "the flood holds every slot";

  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    const RawReply reply = AskFrom(port, "127.0.0.1");
    const auto took = Clock::now() - start;
    EXPECT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body, "from 127.0.0.1");
    EXPECT_LT(took, 1s) << "request " << i;
  }
  // A lab behind one address: 64 requests at once, every one answered.
  std::vector<std::future<RawReply>> lab;
  for (int i = 0; i < 64; ++i) lab.push_back(std::async(std::launch::async, AskFrom, port, "127.0.0.3"));
  for (auto& reply : lab) EXPECT_EQ(reply.get().body, "from 127.0.0.3");
  EXPECT_LE(server.ActiveConnections(), options.MaxConnections);
  stop = true;
  trickle.join();
  reconnect.join();
  for (const int fd : slow) ::close(fd);
}

// The same handler for the tests below: it holds its connection until `release` is set.
struct HeldHandler {
  std::atomic<bool> release{false};
  std::atomic<int> running{0};
  HttpHandler Handler() {
    return [this](HttpRequest& r, HttpReply& reply, HttpEarlyReply&) {
      ++running;
      while (!release) std::this_thread::sleep_for(5ms);
      reply.body = "from " + r.remote_ip;
    };
  }
};

TEST(HttpLimits, OneAddressMayHoldEverySlotWhileThereIsRoom) {
  HttpServerOptions options = LoopbackOptions();
  options.MaxConnectionsPerPeer = 4;  // a fair share only matters when the server is full
  HeldHandler held;
  HttpServer server(options, held.Handler());
  server.Start();
  std::vector<std::future<RawReply>> lab;
  for (int i = 0; i < 64; ++i)
    lab.push_back(std::async(std::launch::async, AskFrom, server.Port(), "127.0.0.2"));
  EXPECT_TRUE(WaitFor([&] { return held.running == 64; })) << held.running;
  held.release = true;
  for (auto& reply : lab) EXPECT_EQ(reply.get().body, "from 127.0.0.2");
}

TEST(HttpLimits, WhenFullTheOldestIdleConnectionOfTheBusiestAddressMakesRoom) {
  HttpServerOptions options = LoopbackOptions();
  options.MaxConnections = 4;
  HeldHandler held;
  held.release = true;
  HttpServer server(options, held.Handler());
  server.Start();
  // The oldest connection is of 127.0.0.3; then three of 127.0.0.2, the first still sending its head.
  std::vector<int> idle;
  for (const char* source : {"127.0.0.3", "127.0.0.2", "127.0.0.2", "127.0.0.2"}) {
    idle.push_back(ConnectFrom(server.Port(), source));
    ASSERT_TRUE(WaitFor([&] { return server.ActiveConnections() == idle.size(); }));
  }
  ASSERT_TRUE(test::SendAllBytes(idle[1], "GET /x HTTP/1.1\r\n"));
  EXPECT_EQ(AskFrom(server.Port(), "127.0.0.4").body, "from 127.0.0.4");
  EXPECT_TRUE(ClosedWithin(idle[1], 2s)) << "the oldest of the address that holds the most";
  for (const size_t i : {0, 2, 3}) EXPECT_FALSE(ClosedWithin(idle[i], 50ms)) << i;
  for (const int fd : idle) ::close(fd);
}

TEST(HttpLimits, WhenEverySlotIsBusyANewcomerIsAnswered503) {
  HttpServerOptions options = LoopbackOptions();
  options.MaxConnections = 4;
  options.MaxConnectionsPerPeer = 1;
  HeldHandler held;
  HttpServer server(options, held.Handler());
  server.Start();
  // Two requests at work, and two requests of one address sending their bodies (past their
  // heads): only the body of the address above its fair share may be cut.
  std::vector<std::future<RawReply>> working;
  for (int i = 0; i < 2; ++i)
    working.push_back(std::async(std::launch::async, AskFrom, server.Port(), "127.0.0.2"));
  ASSERT_TRUE(WaitFor([&] { return held.running == 2; }));
  const std::string body_head = "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\nabc";
  const int first_body = ConnectFrom(server.Port(), "127.0.0.3");
  ASSERT_TRUE(test::SendAllBytes(first_body, body_head));
  const int second_body = ConnectFrom(server.Port(), "127.0.0.3");
  ASSERT_TRUE(test::SendAllBytes(second_body, body_head));
  ASSERT_TRUE(WaitFor([&] { return server.ActiveConnections() == 4; }));

  const int newcomer = ConnectFrom(server.Port(), "127.0.0.4");
  EXPECT_TRUE(ClosedWithin(first_body, 2s)) << "the oldest body of the address beyond its share";
  EXPECT_FALSE(ClosedWithin(second_body, 50ms));
  ASSERT_TRUE(test::SendAllBytes(newcomer, BuildRequest("GET", "/x", "Host: h\r\n")));
  ASSERT_TRUE(WaitFor([&] { return held.running == 3; }));
  // Now 127.0.0.3 holds only its share: the next one is answered, not closed.
  const int refused = ConnectFrom(server.Port(), "127.0.0.5");
  ASSERT_TRUE(test::SendAllBytes(refused, BuildRequest("GET", "/x", "Host: h\r\n")));
  const RawReply busy = test::ParseReply(test::ReadUntilClosed(refused, 5s));
  EXPECT_EQ(busy.status, 503) << busy.raw;
  EXPECT_EQ(busy.Header("Retry-After"), "2");
  EXPECT_NE(busy.body.find("Servidor ocupado"), std::string::npos);
  EXPECT_EQ(held.running, 3) << "a refused request reaches no handler";
  held.release = true;
  for (auto& reply : working) EXPECT_EQ(reply.get().body, "from 127.0.0.2");
  EXPECT_EQ(test::ParseReply(test::ReadUntilClosed(newcomer, 5s)).body, "from 127.0.0.4");
  for (const int fd : {first_body, second_body, newcomer, refused}) ::close(fd);
}

// A client that keeps sending, too slowly, is cut once its deadline passes, however often bytes come.
TEST(HttpLimits, TricklingHeadAndBodyAreCutAtTheirDeadlines) {
  HttpServerOptions options = LoopbackOptions();
  options.HeadTimeout = 600ms;
  options.BodyGrace = 600ms;
  options.MinBodyRate = 1000;
  std::atomic<int> calls{0};
  HttpServer server(options, [&](HttpRequest&, HttpReply&, HttpEarlyReply&) { ++calls; });
  server.Start();
  struct Case {
    const char* what;
    std::string start;  // sent at once
  } cases[] = {
      {"head", "GET /Consulta HTTP/1.1\r\nX-Slow: "},
      {"body", "POST /Grava HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n"},
  };
  for (const auto& c : cases) {
    const int fd = test::ConnectTo(server.Port());
    ASSERT_TRUE(test::SendAllBytes(fd, c.start));
    const auto start = Clock::now();
    bool closed = false;
    while (!closed && Clock::now() - start < 10s) {
      ::send(fd, "a", 1, MSG_NOSIGNAL);  // one byte every 100 ms: far within the idle time-out
      closed = ClosedWithin(fd, 100ms);
    }
    EXPECT_TRUE(closed) << c.what;
    ::close(fd);
  }
  EXPECT_EQ(calls, 0);
}

// A client that does not read its reply gives the connection back after the write deadline.
TEST(HttpLimits, ReplyThatIsNotReadIsCutAtTheWriteDeadline) {
  HttpServerOptions options = LoopbackOptions();
  options.WriteTimeout = 500ms;
  options.MinWriteRate = 1 << 30;
  std::atomic<bool> answered{false};
  HttpServer server(options, [&](HttpRequest&, HttpReply& reply, HttpEarlyReply&) {
    reply.body.assign(64u << 20, 'x');  // far more than the socket buffers hold
    answered = true;
  });
  server.Start();
  const int fd = test::ConnectTo(server.Port());
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(test::SendAllBytes(fd, BuildRequest("GET", "/x", "Host: h\r\n")));
  const auto start = Clock::now();
  while (!answered && Clock::now() - start < 20s) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(answered);
  while (server.ActiveConnections() > 0 && Clock::now() - start < 20s) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.ActiveConnections(), 0u);
  ::close(fd);
}

TEST(HttpLimits, AmbiguousFramingIs400) {
  std::atomic<int> calls{0};
  HttpServer server(LoopbackOptions(), [&](HttpRequest&, HttpReply&, HttpEarlyReply&) { ++calls; });
  server.Start();
  const char* heads[] = {
      "Content-Length: 3\r\nContent-Length: 3\r\n",
      "Content-Length: 3\r\nContent-Length: 5\r\n",
      "Content-Length: 3, 3\r\n",
      "Transfer-Encoding: gzip\r\n",
      "Transfer-Encoding: gzip, chunked\r\n",
      "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
      "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n",
  };
  for (const char* head : heads) {
    const RawReply reply = test::Exchange(server.Port(), std::string("POST /Grava HTTP/1.1\r\nHost: h\r\n") +
                                                             head + "\r\n3\r\nabc\r\n0\r\n\r\n");
    EXPECT_EQ(reply.status, 400) << head << reply.raw;
  }
  EXPECT_EQ(calls, 0);
  // One plain length, or chunked alone, is fine.
  EXPECT_EQ(test::Exchange(server.Port(), BuildRequest("POST", "/x", "", "abc")).status, 200);
  EXPECT_EQ(
      test::Exchange(server.Port(),
                     "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
          .status,
      200);
}

TEST(HttpLimits, TooManyQueryFormOrHeaderItemsIs413BeforeTheHandler) {
  HttpServerOptions options = LoopbackOptions();
  options.MaxParams = 50;
  std::atomic<int> calls{0};
  HttpServer server(options, [&](HttpRequest& r, HttpReply& reply, HttpEarlyReply&) {
    ++calls;
    reply.body = std::to_string(r.params.size());
  });
  server.Start();
  const auto items = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "p=1&";
    return text;
  };
  std::string headers;
  for (int i = 0; i < 51; ++i) headers += "X-H" + std::to_string(i) + ": 1\r\n";
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {BuildRequest("GET", "/E?" + items(51), ""), 413},
      {BuildRequest("POST", "/E", form, items(60)), 413},
      {BuildRequest("POST", "/E?" + items(30), form, items(30)), 413},
      {BuildRequest("GET", "/E", headers), 413},
      {BuildRequest("GET", "/E?" + items(40), ""), 200},
      // A body that is not a form is not split by the engine.
      {BuildRequest("POST", "/E", "Content-Type: text/plain\r\n", items(5000)), 200},
  };
  for (const auto& c : cases) {
    const RawReply reply = test::Exchange(server.Port(), c.request);
    EXPECT_EQ(reply.status, c.status) << c.request.substr(0, 80);
    if (c.status == 413) {
      EXPECT_EQ(reply.body, "Too many parameters (more than 50)");
    }
  }
  EXPECT_EQ(calls, 2);
}

TEST(HttpLimits, HandlerHearsWhenTheClientHangsUp) {
  std::promise<void> registered;
  std::promise<void> heard;
  HttpServer server(LoopbackOptions(), [&](HttpRequest&, HttpReply& reply, HttpEarlyReply& connection) {
    std::atomic<bool> gone{false};
    connection.OnPeerGone([&] { gone = true; });
    registered.set_value();
    for (int i = 0; i < 1000 && !gone; ++i) std::this_thread::sleep_for(10ms);
    connection.OnPeerGone(nullptr);
    if (gone) heard.set_value();
    reply.body = "late";
  });
  server.Start();
  const int fd = test::ConnectTo(server.Port());
  ASSERT_TRUE(test::SendAllBytes(fd, BuildRequest("GET", "/x", "Host: h\r\n")));
  registered.get_future().wait();
  ::close(fd);
  EXPECT_EQ(heard.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace livrexa
