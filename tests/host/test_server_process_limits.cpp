// The livrexa-server executable with its default limits, against clients of a hostile network:
// a computer lab behind one address, a request whose framing is ambiguous, a raw query that
// tries to move a sequence.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/config_file.h"
#include "host_test_support.h"
#include "support/http_client.h"
#include "support/source_dir.h"

namespace livrexa::host {
namespace {

using namespace livrexa::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The server, headless, in its own process; killed at the end.
class TServer {
 public:
  // stdoutFd: where the log goes instead of the file (standard error still goes to the file).
  TServer(const fs::path& home, const fs::path& runtime, int stdoutFd = -1) {
    out_ = home / "limits-stdout.txt";
    const std::string binary = (livrexa::test::BinaryDir() / "src" / "livrexa-server").string();
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(stdoutFd >= 0 ? stdoutFd : out, 1);
      dup2(out, 2);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      execl(binary.c_str(), binary.c_str(), "--headless", "--home", home.c_str(), nullptr);
      _exit(127);
    }
  }
  ~TServer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Running() { return waitpid(pid_, nullptr, WNOHANG) == 0; }
  std::string Output() const { return ReadFileBytes(out_); }
  bool WaitForOutput(const std::string& text) {
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
      if (ReadFileBytes(out_).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  fs::path out_;
};

int ConnectFrom(int port, const char* source) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ClosedSoon(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 3000) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

class ServerLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(livrexa::test::BinaryDir() / "src" / "livrexa-server"))
      GTEST_SKIP() << "no server executable";
    fs::create_directories(runtime_);
    const std::string command = "bash '" +
                                (livrexa::test::SourceDir() / "scripts" / "create-db.sh").string() +
                                "' --demo --firebird-dir '" + (home_.path() / ".firebird").string() + "' '" +
                                home_.text() + "Livrexa.FDB' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    port_ = UnusedLoopbackPort();
    WriteConfig(home_.path(), {home_.text() + "Livrexa.FDB", home_.text() + "Backup", "", port_, 12});
    if (!LimitLines().empty()) {
      std::string config = ReadFileBytes(ConfigPath(home_.path()));
      WriteFileBytes(ConfigPath(home_.path()), config + "[LIMITES]\r\n" + LimitLines());
    }
    const int out = StandardOutput();
    server_ = std::make_unique<TServer>(home_.path(), runtime_, out);
    if (out < 0) {
      ASSERT_TRUE(server_->WaitForOutput("Porta " + std::to_string(port_)));
    } else {
      ::close(out);
      bool listening = false;
      for (int i = 0; i < 600 && !listening; ++i) {
        const int fd = ConnectFrom(port_, "127.0.0.1");
        listening = fd >= 0;
        if (fd >= 0) ::close(fd);
        if (!listening) std::this_thread::sleep_for(50ms);
      }
      ASSERT_TRUE(listening);
    }
  }
  // A descriptor for the server's standard output (closed here once the server has it); -1: a file.
  virtual int StandardOutput() { return -1; }
  // Lines of a [LIMITES] section written into Config1.ini before the server starts.
  virtual std::string LimitLines() const { return ""; }
  livrexa::test::RawReply Ask(const std::string& target, const std::string& headers = "",
                              const std::string& body = "") {
    return livrexa::test::Exchange(
        static_cast<uint16_t>(port_),
        livrexa::test::BuildRequest(body.empty() ? "GET" : "POST", target,
                                    livrexa::test::BasicAuthLine("Tivel", "Tivel1968") + headers, body));
  }
  TTempFolder home_{"limits"};
  fs::path runtime_ = home_.path() / "run";
  int port_ = 0;
  std::unique_ptr<TServer> server_;
};

// A computer lab behind the school's router: 32 clients at once from one address, all answered.
TEST_F(ServerLimitsTest, ALabBehindOneAddressIsServedWhole) {
  const std::string login =
      BuildRequest("GET", "/ValidaUsuario?Usuario=ADMIN&Senha=ADMIN", BasicAuthLine("Tivel", "Tivel1968"));
  std::vector<int> lab;
  for (int i = 0; i < 32; ++i) {
    lab.push_back(ConnectFrom(port_, "127.0.0.2"));
    ASSERT_GE(lab.back(), 0);
  }
  for (const int fd : lab) ASSERT_TRUE(SendAllBytes(fd, login));
  for (const int fd : lab) {
    const RawReply reply = ParseReply(ReadUntilClosed(fd, 30s));
    EXPECT_NE(reply.body.find("\"RESPOSTA\":\"MQ==\""), std::string::npos) << reply.raw;
    ::close(fd);
  }
}

TEST_F(ServerLimitsTest, AmbiguousFramingIsRefusedAndTheRawQueryCannotMoveASequence) {
  const std::string raw =
      "POST /Consulta HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc";
  EXPECT_EQ(livrexa::test::Exchange(static_cast<uint16_t>(port_), raw).status, 400);
  const auto reply = Ask("/Consulta?Flag=999&Filtro=select%20gen_id(RDB%241%2C%201)%20from%20rdb%24database");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.find("TABELA\":\"ey"), std::string::npos) << "no rows: " << reply.body;
  EXPECT_TRUE(server_->WaitForOutput("no permission for USAGE access to GENERATOR RDB$1"));
}

// Limits of Config1.ini: four connections in all, and a value the server refuses.
class ServerLimitSettingsTest : public ServerLimitsTest {
 protected:
  std::string LimitLines() const override { return "ConexoesMaximas=4\r\nParametrosMaximos=zero\r\n"; }
};

TEST_F(ServerLimitSettingsTest, TheHomesLimitsApplyAndARefusedValueIsLogged) {
  EXPECT_TRUE(server_->WaitForOutput("ParametrosMaximos=zero: valor inválido"));
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(ConnectFrom(port_, "127.0.0.2"));
  std::this_thread::sleep_for(200ms);
  // The server is full: the newcomer takes the slot of the oldest silent connection.
  const auto reply = Ask("/ValidaUsuario?Usuario=ADMIN&Senha=ADMIN");
  EXPECT_NE(reply.body.find("\"RESPOSTA\":\"MQ==\""), std::string::npos) << reply.raw;
  EXPECT_TRUE(ClosedSoon(held.front())) << "the oldest connection of the address that holds them all";
  for (const int fd : held) ::close(fd);
}

// The log cannot be written: standard output on a device that is always full. The server still
// answers, and says so once on standard error however many entries it could not write.
class ServerWithAFullLogTest : public ServerLimitsTest {
 protected:
  int StandardOutput() override { return ::open("/dev/full", O_WRONLY); }
};

TEST_F(ServerWithAFullLogTest, RequestsAreAnsweredAndTheFailureIsSaidOnce) {
  for (int i = 0; i < 5; ++i) {
    // A failing query writes four log entries each time.
    const auto reply = Ask("/DWServerEventsTAB_GERAL/Consulta?Flag=999&Filtro=lixo");
    EXPECT_EQ(reply.status, 200) << reply.raw;
  }
  EXPECT_TRUE(server_->Running());
  const std::string err = server_->Output();
  const std::string warning = "*** O log não pôde ser escrito na saída padrão (";
  EXPECT_NE(err.find(warning), std::string::npos) << err;
  EXPECT_EQ(err.find(warning), err.rfind(warning)) << err;
}

// Standard output a pipe whose reader went away (a journal that stopped): the write fails, and
// the server does not end.
class ServerWithAClosedLogPipeTest : public ServerLimitsTest {
 protected:
  int StandardOutput() override {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[0]);
    return ends[1];
  }
};

TEST_F(ServerWithAClosedLogPipeTest, TheServerKeepsServing) {
  const auto reply = Ask("/ValidaUsuario?Usuario=ADMIN&Senha=ADMIN");
  EXPECT_NE(reply.body.find("\"RESPOSTA\":\"MQ==\""), std::string::npos) << reply.raw;
  EXPECT_TRUE(server_->Running());
}

}  // namespace
}  // namespace livrexa::host
