// The HTTP engine on its own, over loopback: what it keeps of a request, what it writes back,
// and the limits that protect the server.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "rest/http/http_request.h"
#include "rest/http/http_server.h"
#include "rest/wire/errors.h"
#include "rest/wire/text_codec.h"
#include "support/http_client.h"

namespace livrexa {
namespace {

using namespace std::chrono_literals;
using test::BuildRequest;
using test::Exchange;
using test::RawReply;

// Only the IPv4 loopback address is bound; each test reads the port it got back through Port()
// instead of choosing one.
HttpServerOptions LoopbackOptions() {
  HttpServerOptions options;
  options.BindAddresses = {"127.0.0.1"};
  return options;
}

// Writes back what the engine handed over, one item per line, so a test sees every field.
void EchoHandler(const HttpRequest& r, HttpReply& reply, HttpEarlyReply&) {
  // Each field is written as "name=value" and ended by a newline, so a test can look for an exact
  // "key=value\n" substring; has_body_stream is printed as 1 or 0.
  std::string text = "line=" + r.request_line + "\nmethod=" + r.method + "\ntarget=" + r.target +
                     "\npath=" + r.path + "\nquery=" + r.query + "\nuser=" + r.auth_user +
                     "\npassword=" + r.auth_password + "\nform=" + r.form_text +
                     "\nstream=" + (r.has_body_stream ? "1" : "0") + "\nbody=" + r.body + "\n";
  // Headers are written in the order the request holds them, as "name:value" with no space, so one
  // find() over consecutive lines checks both order and spelling.
  for (const auto& h : r.headers) text += "header=" + h.name + ":" + h.value + "\n";
  // Params come after all headers, one per line, so a run of "param=" lines checks their order
  // too.
  for (const auto& p : r.params) text += "param=" + p + "\n";
  reply.body = text;
}

// The request line, path and query must keep percent-escapes and '+' exactly as received; only the
// params are decoded.
TEST(HttpEngine, KeepsRequestLineTargetAndHeadersAsReceived) {
  HttpServer server(LoopbackOptions(), EchoHandler);
  server.Start();
  // Exchange sends these bytes unchanged, so the head is exactly what the engine must parse.
  const RawReply reply = Exchange(server.Port(),
                                  "GET /a%20b/Consulta?Flag=100&x=%C3%A7+y HTTP/1.1\r\n"
                                  "Host: here\r\nX-Two: first\r\nflag: 130\r\nX-Two: second\r\n\r\n");
  ASSERT_EQ(reply.status, 200) << reply.raw;
  const std::string& b = reply.body;
  EXPECT_NE(b.find("line=GET /a%20b/Consulta?Flag=100&x=%C3%A7+y HTTP/1.1\n"), std::string::npos) << b;
  EXPECT_NE(b.find("path=/a%20b/Consulta\n"), std::string::npos) << b;
  EXPECT_NE(b.find("query=Flag=100&x=%C3%A7+y\n"), std::string::npos) << b;
  // Duplicates stay separate, in order of arrival, with the names as sent.
  EXPECT_NE(b.find("header=Host:here\nheader=X-Two:first\nheader=flag:130\nheader=X-Two:second\n"),
            std::string::npos)
      << b;
  // In params "%C3%A7" becomes its two raw bytes and '+' becomes a space, while the item name
  // keeps the case it was sent in.
  EXPECT_NE(b.find("param=Flag=100\nparam=x=\xC3\xA7 y\n"), std::string::npos) << b;
}

TEST(HttpEngine, FormBodyItemsComeBeforeQueryItemsAndHaveNoBodyStream) {
  HttpServer server(LoopbackOptions(), EchoHandler);
  server.Start();
  // A form body together with a query: the expected params list the two form items first and then
  // "q=1".
  const RawReply reply = Exchange(
      server.Port(), BuildRequest("POST", "/G/E?q=1", "Content-Type: application/x-www-form-urlencoded\r\n",
                                  "Flag=100&Filtro=a%2Bb+c"));
  ASSERT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("form=Flag=100&Filtro=a%2Bb+c\nstream=0\n"), std::string::npos) << reply.body;
  // "%2B" decodes to a literal '+', but a bare '+' decodes to a space, so "a%2Bb+c" becomes "a+b
  // c".
  EXPECT_NE(reply.body.find("param=Flag=100\nparam=Filtro=a+b c\nparam=q=1\n"), std::string::npos)
      << reply.body;

  // With a non-form content type the body is not split: form_text stays empty, stream is 1 and the
  // body comes through verbatim.
  const RawReply raw =
      Exchange(server.Port(), BuildRequest("POST", "/E", "Content-Type: text/plain\r\n", "x=1"));
  EXPECT_NE(raw.body.find("form=\nstream=1\nbody=x=1\n"), std::string::npos) << raw.body;
}

TEST(HttpEngine, ChunkedBodyIsJoined) {
  HttpServer server(LoopbackOptions(), EchoHandler);
  server.Start();
  // Chunks of 3 and 4 bytes, then the zero-size chunk that ends the body; the handler must see the
  // 7 bytes joined.
  const RawReply reply = Exchange(server.Port(),
                                  "POST /E HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n");
  EXPECT_NE(reply.body.find("body=abcdefg\n"), std::string::npos) << reply.raw;
}

TEST(HttpEngine, BasicCredentialsAndOtherSchemes) {
  std::atomic<int> calls{0};
  // The counter lets the test prove whether the handler ran at all.
  HttpServer server(LoopbackOptions(), [&](const HttpRequest& r, HttpReply& reply, HttpEarlyReply& e) {
    ++calls;
    EchoHandler(r, reply, e);
  });
  server.Start();
  // The scheme is compared without regard to case; the password may hold ":".
  const RawReply basic =
      Exchange(server.Port(),
               BuildRequest("GET", "/", "Authorization: bAsIc " + EncodeBinary("Tivel:pa:ss") + "\r\n"));
  EXPECT_NE(basic.body.find("user=Tivel\npassword=pa:ss\n"), std::string::npos) << basic.raw;

  // Any other scheme: the connection ends without a byte, and the handler never runs.
  const int before = calls;
  const RawReply bearer = Exchange(server.Port(), BuildRequest("GET", "/", "Authorization: Bearer abc\r\n"));
  // received is false only when the connection closed before any reply byte arrived.
  EXPECT_FALSE(bearer.received) << bearer.raw;
  EXPECT_EQ(calls, before);
}

TEST(HttpEngine, MalformedRequestLineDropsTheConnection) {
  std::atomic<int> calls{0};
  HttpServer server(LoopbackOptions(), [&](const HttpRequest&, HttpReply&, HttpEarlyReply&) { ++calls; });
  server.Start();
  // A request line with no target, one with no space between method and target, and control bytes:
  // each must be dropped without a reply.
  for (const char* raw : {"GET\r\nHost: h\r\n\r\n", "GET/\r\n\r\n", "\x01\x02garbage\r\n\r\n"}) {
    EXPECT_FALSE(Exchange(server.Port(), raw).received) << raw;
  }
  // None of the malformed heads may reach the handler.
  EXPECT_EQ(calls, 0);
}

TEST(HttpEngine, ReplyCarriesAnyReasonPhraseAndItsOwnHeadersInOrder) {
  HttpServer server(LoopbackOptions(), [](const HttpRequest&, HttpReply& reply, HttpEarlyReply&) {
    reply.status = 404;
    // The reason phrase is any text the handler sets; the status line must carry it verbatim.
    reply.reason = "RXZlbnQgbm90IGZvdW5kLi4u";
    reply.AddHeader("Access-Control-Allow-Origin", "*");
    reply.AddHeader("X-Second", "2");
    reply.body.clear();
  });
  server.Start();
  const RawReply reply = Exchange(server.Port(), BuildRequest("GET", "/x", ""));
  EXPECT_EQ(reply.status_line, "HTTP/1.1 404 RXZlbnQgbm90IGZvdW5kLi4u");
  // Checked before indexing headers[0] and headers[1], so a short reply fails the test instead of
  // reading out of range.
  ASSERT_GE(reply.headers.size(), 2u);
  // The handler's own headers come first, in AddHeader order, ahead of Content-Length, Connection
  // and Date, which the engine adds.
  EXPECT_EQ(reply.headers[0].name, "Access-Control-Allow-Origin");
  EXPECT_EQ(reply.headers[1].name, "X-Second");
  EXPECT_EQ(reply.Header("Content-Length"), "0");
  EXPECT_EQ(reply.Header("Connection"), "close");
  EXPECT_FALSE(reply.Header("Date").empty());
  EXPECT_TRUE(reply.body.empty());
}

TEST(HttpEngine, HandlerCanDropTheConnection) {
  HttpServer server(LoopbackOptions(), [](const HttpRequest&, HttpReply& reply, HttpEarlyReply&) {
    reply.body = "never sent";
    // With drop set, the filled body is discarded and the client sees the connection close without
    // a byte.
    reply.drop = true;
  });
  server.Start();
  EXPECT_FALSE(Exchange(server.Port(), BuildRequest("GET", "/x", "")).received);
}

TEST(HttpEngine, EscapingErrorBecomes500WithItsMessage) {
  HttpServer server(LoopbackOptions(), [](const HttpRequest&, HttpReply& reply, HttpEarlyReply&) {
    reply.AddHeader("Access-Control-Allow-Origin", "*");
    // The header added before the throw must survive into the 500 reply, and the exception text
    // becomes the body.
    throw LivrexaError("Invalid DWParam");
  });
  server.Start();
  const RawReply reply = Exchange(server.Port(), BuildRequest("GET", "/x", ""));
  EXPECT_EQ(reply.status_line, "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(reply.body, "Invalid DWParam");
  EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "*");
}

TEST(HttpEngine, EarlyReplyIsSentAtOnceAndTheHandlerKeepsWorking) {
  std::promise<void> finish;
  // A shared_future lets the handler wait on the same signal the test later fires through the
  // promise.
  std::shared_future<void> finish_signal = finish.get_future().share();
  std::atomic<bool> finished{false};
  HttpServer server(LoopbackOptions(), [&](const HttpRequest&, HttpReply& reply, HttpEarlyReply& early) {
    HttpReply now;
    now.body = "early";
    // SendEarly must put this reply on the wire before the handler returns.
    early.SendEarly(now);
    finish_signal.wait();  // the client must have its reply while we are still here
    reply.body = "late";   // never sent
    finished = true;
  });
  server.Start();
  // A raw socket instead of Exchange, because the reply must be read while the handler is still
  // blocked.
  const int fd = test::ConnectTo(server.Port());
  ASSERT_GE(fd, 0);
  test::SendAllBytes(fd, BuildRequest("GET", "/x", ""));
  // The server shuts its sending side after the early reply, so reading ends without waiting.
  const RawReply reply = test::ParseReply(test::ReadUntilClosed(fd, 5s));
  // Still false here proves the reply arrived while the handler was waiting, not after it
  // returned.
  EXPECT_FALSE(finished);
  // Unblocks the handler so the server can finish the connection.
  finish.set_value();
  ::close(fd);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "early");
  // Polls for up to 200 × 10 ms = 2 s for the handler to finish after release.
  for (int i = 0; i < 200 && !finished; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(finished);
}

TEST(HttpEngine, BodyOverTheLimitIs413WithoutReadingIt) {
  HttpServerOptions options = LoopbackOptions();
  // The limit is 1000 body bytes.
  options.MaxBodySize = 1000;
  std::atomic<int> calls{0};
  HttpServer server(options, [&](const HttpRequest& r, HttpReply& reply, HttpEarlyReply&) {
    ++calls;
    reply.body = std::to_string(r.body.size());
  });
  server.Start();
  // Announced length over the limit: the reply comes before any body byte is sent.
  const RawReply announced =
      Exchange(server.Port(), "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 300000000\r\n\r\n");
  EXPECT_EQ(announced.status, 413) << announced.raw;
  // A chunked body that grows past the limit.
  const std::string chunk(600, 'a');
  const RawReply chunked =
      Exchange(server.Port(), "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n258\r\n" +
                                  chunk + "\r\n258\r\n" + chunk + "\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.status, 413) << chunked.raw;
  // Exactly at the limit is accepted.
  const RawReply at_limit = Exchange(server.Port(), BuildRequest("POST", "/x", "", std::string(1000, 'b')));
  EXPECT_EQ(at_limit.status, 200);
  // The handler echoes the body size: exactly 1000 bytes must arrive whole.
  EXPECT_EQ(at_limit.body, "1000");
  // Only the at-limit request may reach the handler; both 413 replies are sent before it runs.
  EXPECT_EQ(calls, 1);
}

TEST(HttpEngine, SilentConnectionIsClosedAfterTheIdleTime) {
  HttpServerOptions options = LoopbackOptions();
  // The client connects and sends nothing, so only the idle timeout can end the connection.
  options.IdleTimeout = 300ms;
  HttpServer server(options, EchoHandler);
  server.Start();
  const int fd = test::ConnectTo(server.Port());
  ASSERT_GE(fd, 0);
  const auto start = std::chrono::steady_clock::now();
  // Ten seconds is only a bound on the test; the read returns as soon as the server closes.
  const std::string got = test::ReadUntilClosed(fd, 10s);
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(fd);
  EXPECT_TRUE(got.empty());
  // 250 ms leaves 50 ms of slack below the 300 ms timeout for clock and scheduling jitter.
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 5s);
}

// Beyond the cap, never a third handler at once: a newcomer takes the slot of a connection still
// sending its head, or, with every slot at work, is answered 503 with a hint when to come back.
TEST(HttpEngine, ConnectionsBeyondTheCapAreAnswered503WhileEverySlotWorks) {
  HttpServerOptions options = LoopbackOptions();
  // Two slots for five clients, so at least three must be refused or evicted.
  options.MaxConnections = 2;
  std::mutex mutex;
  std::condition_variable changed;
  // running, most and release are read and written only under mutex.
  int running = 0;
  int most = 0;
  bool release = false;
  HttpServer server(options, [&](const HttpRequest&, HttpReply& reply, HttpEarlyReply&) {
    std::unique_lock lock(mutex);
    ++running;
    most = std::max(most, running);
    changed.notify_all();
    // Each handler holds its slot until release is set, so two blocked handlers fill the cap.
    changed.wait(lock, [&] { return release; });
    --running;
    reply.body = "done";
  });
  server.Start();
  std::vector<std::future<RawReply>> replies;
  // Five concurrent clients; each async task runs Exchange on its own thread.
  for (int i = 0; i < 5; ++i)
    replies.push_back(std::async(std::launch::async,
                                 [&] { return Exchange(server.Port(), BuildRequest("GET", "/", "")); }));
  {
    std::unique_lock lock(mutex);
    // Waits up to 5 s for both slots to hold a running handler.
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return running == 2; }));
  }
  std::this_thread::sleep_for(200ms);  // room for a third connection to slip through, if it could
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(most, 2);
    // Set under the lock so a handler waking inside wait() sees it.
    release = true;
  }
  changed.notify_all();
  int done = 0, busy = 0, evicted = 0;
  for (auto& f : replies) {
    const RawReply reply = f.get();
    if (reply.body == "done") ++done;
    // A refusal counts only with the 503 status together with Retry-After "2".
    if (reply.status == 503 && reply.Header("Retry-After") == "2") ++busy;
    if (!reply.received) ++evicted;  // gave its slot to a newcomer before its head was read
  }
  EXPECT_EQ(done, 2);
  // 2 + 3 = 5: every client besides the two served was either refused or evicted.
  EXPECT_EQ(busy + evicted, 3);
  EXPECT_GE(busy, 1) << "the last newcomer found every slot at work";
  EXPECT_EQ(most, 2);
  // No more pool threads than the cap, even with five clients.
  EXPECT_LE(server.PoolThreads(), 2u);
}

TEST(HttpEngine, ThreadsAreReusedAcrossConnections) {
  HttpServer server(LoopbackOptions(), EchoHandler);
  server.Start();
  // Thirty sequential requests, each fully answered before the next.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(Exchange(server.Port(), BuildRequest("GET", "/", "")).status, 200);
  // A worker may still be closing its connection when the next one arrives, so a busy machine
  // can need a few threads; one per connection would be 30.
  EXPECT_LE(server.PoolThreads(), 8u);
}

TEST(HttpEngine, PortInUseRaisesTheSystemMessage) {
  HttpServer first(LoopbackOptions(), EchoHandler);
  first.Start();
  HttpServerOptions same = LoopbackOptions();
  // Asks for the port the first server already holds.
  same.Port = first.Port();
  HttpServer second(same, EchoHandler);
  try {
    second.Start();
    FAIL() << "a second server bound the same port";
  } catch (const LivrexaError& e) {
    // The error text must contain the system's message for the failed bind.
    EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(second.Listening());
}

TEST(HttpEngine, EveryLocalAddressIncludingIpv6Loopback) {
  // With BindAddresses empty, the server listens on every local address, IPv6 loopback included.
  HttpServerOptions options;  // no addresses: every local address
  HttpServer server(options, [](const HttpRequest& r, HttpReply& reply, HttpEarlyReply&) {
    reply.body = r.remote_ip + (r.ipv6 ? " ipv6" : " ipv4");
  });
  server.Start();
  EXPECT_EQ(Exchange(server.Port(), BuildRequest("GET", "/", "")).body, "127.0.0.1 ipv4");
  // A probe to "::1" decides whether this machine has IPv6 loopback at all.
  const int probe = test::ConnectTo(server.Port(), "::1");
  if (probe < 0) GTEST_SKIP() << "no IPv6 loopback on this machine";
  ::close(probe);
  // Over IPv6 the request must report remote_ip "::1" and ipv6 true.
  EXPECT_EQ(Exchange(server.Port(), BuildRequest("GET", "/", ""), "::1").body, "::1 ipv6");
}

TEST(HttpEngine, StopCutsWaitingConnectionsAndStartListensAgain) {
  HttpServer server(LoopbackOptions(), EchoHandler);
  server.Start();
  // This connection never sends a byte, so only Stop can end it before the idle timeout.
  const int idle = test::ConnectTo(server.Port());
  ASSERT_GE(idle, 0);
  // Gives the server time to accept the connection before Stop.
  std::this_thread::sleep_for(50ms);
  server.Stop();  // must not wait the idle time-out of the silent connection
  EXPECT_FALSE(server.Listening());
  // Zero active connections means Stop closed the silent one rather than leaving it open.
  EXPECT_EQ(server.ActiveConnections(), 0u);
  ::close(idle);
  // The same object must be able to Start again after Stop and serve requests.
  server.Start();
  EXPECT_EQ(Exchange(server.Port(), BuildRequest("GET", "/", "")).status, 200);
}

TEST(HttpRequestItems, DerivedFromTargetHeadersAndBody) {
  struct Case {
    std::string target, content_type, body;
    std::vector<std::string> params;
    std::string form;
    bool stream;
  } cases[] = {
      {"/E?a=1&b=%41+c&&d", "", "", {"a=1", "b=A c", "d"}, "", false},
      {"/E",
       "application/x-www-form-urlencoded; charset=UTF-8",
       "x=%C3%A7&y=2",
       {"x=\xC3\xA7", "y=2"},
       "x=%C3%A7&y=2",
       false},
      {"/E?q=9", "APPLICATION/X-WWW-FORM-URLENCODED", "x=1", {"x=1", "q=9"}, "x=1", false},
      {"/E?q=9", "application/json", "{}", {"q=9"}, "", true},
      {"/E?bad=%ZZ%4", "", "", {"bad=%ZZ%4"}, "", false},
      // Percent-escapes that are not UTF-8 are read in the clients' code page.
      {"/E?n=Jos%E9", "", "", {"n=Jos\xC3\xA9"}, "", false},
  };
  // The cases cover an empty item between "&&" that is skipped, "%41" decoded, the bad escapes
  // "%ZZ%4" kept as written, a content type matched regardless of case or a charset parameter, and
  // a JSON body left unsplit with a body stream.
  for (const auto& c : cases) {
    HttpRequest r;
    r.target = c.target;
    // An empty content type means the request gets no Content-Type header at all.
    if (!c.content_type.empty()) r.headers.push_back({"Content-Type", c.content_type});
    r.body = c.body;
    // FillDerivedItems fills params, form_text and has_body_stream from the target, headers and
    // body, with no socket involved.
    FillDerivedItems(r);
    EXPECT_EQ(r.params, c.params) << c.target;
    EXPECT_EQ(r.form_text, c.form) << c.target;
    EXPECT_EQ(r.has_body_stream, c.stream) << c.target;
  }
}

}  // namespace
}  // namespace livrexa
