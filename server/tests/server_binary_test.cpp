// The executable itself: it announces where it listens, keeps tokens out of its log, and stops
// promptly on SIGTERM even with an event stream open.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "core/json.hpp"

using talvex::Json;

namespace {

// pid stays -1 when spawn could not make its pipe; err is the read end of a pipe that carries the
// child's stderr.
struct Child {
  pid_t pid = -1;
  FILE *err = nullptr; // the child's standard error
};

// Forks and execs args[0] with args as argv, and the parent gets the child's stderr as a FILE*. If
// pipe fails it returns a Child with pid -1, which the test's ASSERT_GT catches.
Child spawn(const std::vector<std::string> &args) {
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  pid_t pid = fork();
  // In the child, stderr becomes the pipe's write end and both original descriptors are closed;
  // exit code 127 reports that execv failed.
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    // execv needs a null-terminated array of char pointers; the strings stay alive because the
    // caller holds args.
    std::vector<char *> argv;
    for (const auto &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must close its copy of the write end, or the pipe would never reach end of file
  // after the child exits and the read loops would block.
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

// Reads one line of at most 4095 bytes with its newline; longer lines arrive in pieces. An empty
// string means end of file or an error, and callers use it to end their loops.
std::string read_line(FILE *f) {
  char buf[4096];
  return fgets(buf, sizeof buf, f) ? std::string(buf) : std::string();
}

// Waits for the child to end, up to `limit`; its exit status, or -1 (and killed) when it did not.
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  // waitpid blocks, so it runs on its own thread and the caller can bound the wait; a child ended
  // by a signal reports 128.
  auto done = std::async(std::launch::async, [pid] {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  });
  if (done.wait_for(limit) == std::future_status::ready)
    return done.get();
  // On timeout the child is killed, so the pending waitpid returns and the async thread finishes
  // before -1 is returned.
  kill(pid, SIGKILL);
  done.wait();
  return -1;
}

TEST(ServerBinary, StopsOnSigtermAndNeverLogsTokens) {
  Child c = spawn({TALVEX_SERVER_BIN, "--listen", "127.0.0.1:0", "--db", ":memory:", "--seed",
                   "identity", "--test-hooks", "--pbkdf2-iterations", "1000"});
  ASSERT_GT(c.pid, 0);
  int port = 0;
  std::string log;
  // Reads stderr until a port is found or the pipe ends; every line read is kept for failure
  // messages and for the log checks at the end.
  for (std::string line; port == 0 && !(line = read_line(c.err)).empty();) {
    log += line;
    std::smatch m;
    if (std::regex_search(line, m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+)")))
      port = std::stoi(m[1]);
  }
  ASSERT_GT(port, 0) << log;

  httplib::Client cli("127.0.0.1", port);
  auto login = cli.Post("/api/v1/auth/headless-login",
                        R"({"companyName":"demo","username":"admin","password":"talvex-demo"})",
                        "application/json");
  ASSERT_EQ(login->status, 200);
  std::string access = Json::parse(login->body)["access_token"];
  // A target with a second '?' is refused (400), but it is logged, and the token in it is secret.
  EXPECT_EQ(cli.Get(("/api/v1/notifications/stream?x=1?access_token=" + access).c_str())->status,
            400);

  // State shared with the streaming thread: stream_open turns true on the first chunk,
  // stream_ended once Get has returned.
  std::mutex m;
  std::condition_variable cv;
  bool stream_open = false, stream_ended = false;
  // Holds an event stream open on its own client with a 30 s read timeout, so a return before then
  // shows the server closed it at shutdown.
  std::thread stream([&] {
    httplib::Client s("127.0.0.1", port);
    s.set_read_timeout(30, 0);
    s.Get(("/api/v1/notifications/stream?access_token=" + access).c_str(),
          [&](const char *, size_t) {
            std::lock_guard lock(m);
            stream_open = true;
            cv.notify_all();
            return true;
          });
    std::lock_guard lock(m);
    stream_ended = true;
  });
  {
    std::unique_lock lock(m);
    // If no chunk arrives within 10 s, the server is killed so the stream's Get returns and the
    // thread can be joined before FAIL leaves the test.
    if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return stream_open; })) {
      lock.unlock();
      kill(c.pid, SIGKILL);
      stream.join();
      FAIL() << "the event stream did not open";
    }
  }

  // Timing starts before SIGTERM: the exit must carry status 0 and come within 5 s, well inside
  // the 10 s limit.
  auto asked = std::chrono::steady_clock::now();
  kill(c.pid, SIGTERM);
  EXPECT_EQ(wait_exit(c.pid, std::chrono::seconds(10)), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  stream.join();
  EXPECT_TRUE(stream_ended);

  // After the exit, the rest of stderr is drained to end of file, since the request and shutdown
  // lines are written after the port line.
  for (std::string line; !(line = read_line(c.err)).empty();)
    log += line;
  fclose(c.err);
  // Both the plain target and the refused double-'?' target must be logged with the token replaced
  // by [redacted].
  EXPECT_NE(log.find("/notifications/stream?access_token=[redacted]"), std::string::npos) << log;
  EXPECT_NE(log.find("/notifications/stream?x=1?access_token=[redacted]"), std::string::npos)
      << log;
  EXPECT_EQ(log.find(access), std::string::npos) << "the access token leaked into the log";
  // The part after the token's last '.' must not appear on its own either.
  EXPECT_EQ(log.find(access.substr(access.rfind('.') + 1)), std::string::npos);
  EXPECT_NE(log.find("shutting down"), std::string::npos);
}

TEST(ServerBinary, HelpListsTheSettingsAndBadFlagsFail) {
  // Reads --help through a pipe; pclose returning 0 means the binary exited with status 0.
  FILE *p = popen((std::string(TALVEX_SERVER_BIN) + " --help").c_str(), "r");
  std::string out;
  for (std::string line; !(line = read_line(p)).empty();)
    out += line;
  EXPECT_EQ(pclose(p), 0);
  for (const char *flag : {"--listen", "--db", "--seed", "--cors-origin", "--demo-password",
                           "--access-ttl", "--refresh-ttl", "--clock-speed", "--test-hooks",
                           "--sso-simulator", "--request-timeout", "--max-streams-per-user"})
    EXPECT_NE(out.find(flag), std::string::npos) << flag;
  // An unparseable listen address and an unknown seed must each make the binary exit non-zero;
  // stderr goes to /dev/null.
  EXPECT_NE(WEXITSTATUS(pclose(popen(
                (std::string(TALVEX_SERVER_BIN) + " --listen nowhere 2>/dev/null").c_str(), "r"))),
            0);
  EXPECT_NE(
      WEXITSTATUS(pclose(popen((std::string(TALVEX_SERVER_BIN) +
                                " --listen 127.0.0.1:0 --db :memory: --seed nonsense 2>/dev/null")
                                   .c_str(),
                               "r"))),
      0);
}

} // namespace
