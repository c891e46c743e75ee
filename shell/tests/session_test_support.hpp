/*
 * Gives each test a private temporary directory that is removed with it, whole-file reads and
 * writes, and access to this process's environment. On POSIX it also spawns peer programs whose
 * stdout and stderr are drained into strings. A Child is either polled with wait_for until a
 * needle appears or drained and reaped by wait, and run does both in one call. Every pipe read
 * goes through pump, which is what lets wait_for see new output. A Child that is never waited for
 * is killed with its whole process group when destroyed.
 */
#pragma once
// Helpers for the session tests: private temporary directories and real peer processes
// (talvex-sibling, flock(1)) with their output captured, so tests can wait on what a peer says.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
#endif

namespace talvex::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Owns a fresh directory for one test. On Windows the name is made unique by the process id plus a
// per-process counter; on POSIX, mkdtemp makes it unique.
class TempDir {
public:
  TempDir() {
#ifdef _WIN32
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("talvex-session-" + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(counter++));
    std::filesystem::create_directories(path_);
#else
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so the pattern must
    // be a writable buffer. On failure this throws rather than leaving path_ empty.
    std::string pattern = (std::filesystem::temp_directory_path() / "talvex-session-XXXXXX");
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
  }
  // Removal reports through an error_code, so a vanished or busy tree never throws from the
  // destructor.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

// Sets (or with none, removes) an environment variable of this process; an empty value stays set.
inline void set_environment(const char *name, const std::optional<std::string> &value) {
#ifdef _WIN32
  ::SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
#else
  // setenv with overwrite 1 replaces an existing value; unsetenv removes the name entirely.
  value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
#endif
}

inline std::optional<std::string> get_environment(const char *name) {
#ifdef _WIN32
  // The C runtime's copy may lag behind SetEnvironmentVariable; ask the process itself.
  char buf[32768];
  DWORD n = ::GetEnvironmentVariableA(name, buf, sizeof buf);
  // GetEnvironmentVariableA returns 0 both for a missing name and for one set to an empty value.
  // Only ERROR_ENVVAR_NOT_FOUND means missing; otherwise the empty string is returned.
  if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
    return std::nullopt;
  return std::string(buf, n);
#else
  const char *v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
#endif
}

// Binary mode, so no newline translation; nullopt only when the file cannot be opened.
inline std::optional<std::string> slurp(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void spit(const std::filesystem::path &file, const std::string &text) {
  // The temporary stream is truncated, written and closed by the end of this statement, so the
  // file is complete on return; write errors are not reported.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

#ifndef _WIN32
// A child process in its own process group, with stdout and stderr on pipes.
class Child {
public:
  Child(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env = {}) {
    int out[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions below give the
    // child its fds 1 and 2 without that flag.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null, so a peer never waits on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Process group 0 makes the child leader of a new group whose id is its pid, which is what
    // lets kill(-pid_) reach it and anything it starts.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<std::string> env_strings;
    // The child inherits this process's environment minus any name given in env, then gets the
    // overrides, so each name appears once. For example, an inherited TALVEX_SESSION_RUNTIME_DIR
    // gives way to session_env's value.
    for (char **e = environ; *e; ++e) {
      std::string entry = *e;
      if (!env.count(entry.substr(0, entry.find('='))))
        env_strings.push_back(entry);
    }
    for (const auto &[k, v] : env)
      env_strings.push_back(k + "=" + v);
    std::vector<char *> envp, args;
    for (auto &s : env_strings)
      envp.push_back(s.data());
    envp.push_back(nullptr);
    // posix_spawnp takes non-const char pointers, so argv is copied; these strings must outlive
    // the call, and args[0] is searched on PATH.
    std::vector<std::string> argv_copy = argv;
    for (auto &s : argv_copy)
      args.push_back(s.data());
    args.push_back(nullptr);

    int rc = ::posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data());
    // The parent closes its write ends below, so reads hit end of file once the child and every
    // descendant holding the pipes have exited.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    if (rc != 0)
      throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  // An unreaped child is killed with SIGKILL across its group, then drained and reaped, so no test
  // leaves a process or zombie behind.
  ~Child() {
    if (!reaped_) {
      kill(SIGKILL);
      wait();
    }
    if (out_fd_ >= 0)
      ::close(out_fd_);
    if (err_fd_ >= 0)
      ::close(err_fd_);
  }

  pid_t pid() const { return pid_; }
  const std::string &out() const { return out_; }
  const std::string &err() const { return err_; }

  // Waits until stdout (or stderr) holds `needle`; false at the deadline or when the pipe closed.
  bool wait_for(const std::string &needle, bool on_stderr = false,
                std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    // This is a reference to the member, so each check sees what pump has appended.
    const std::string &text = on_stderr ? err_ : out_;
    while (text.find(needle) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The remaining time becomes pump's poll timeout. A false from pump (timeout, or both pipes
      // closed) ends the loop with one last look, so text from the final read still counts.
      if (left.count() <= 0 || !pump(static_cast<int>(left.count())))
        return text.find(needle) != std::string::npos;
    }
    return true;
  }

  void kill(int sig) { ::kill(-pid_, sig); }

  // Reads the rest of the output and reaps the child; the exit code, or 128 + signal.
  int wait() {
    // pump(-1) blocks until output or end of file, so this returns only after both pipes are
    // closed.
    while (pump(-1)) {
    }
    if (!reaped_) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
      // For example, exit 3 gives 3 and SIGKILL (9) gives 137; later calls return this cached
      // value.
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return code_;
  }

private:
  // One poll over both pipes; false once both are closed or on timeout.
  bool pump(int timeout_ms) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_fd_ < 0 && err_fd_ < 0)
      return false;
    int n = ::poll(fds, 2, timeout_ms);
    if (n < 0)
      return errno == EINTR;
    if (n == 0)
      return false;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR are read too, so the read sees end of file or the error and closes the
      // pipe instead of polling it forever; a closed pipe's fd of -1 is skipped by poll.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      char buf[4096];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (i == 0 ? out_ : err_).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (i == 0 ? out_fd_ : err_fd_) = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  bool reaped_ = false;
  int code_ = -1;
};

struct Finished {
  int code;
  std::string out, err;
};

// Spawns, drains and reaps in one call, returning the exit code and copies of both outputs.
inline Finished run(const std::vector<std::string> &argv,
                    const std::map<std::string, std::string> &env = {}) {
  Child child(argv, env);
  int code = child.wait();
  return {code, child.out(), child.err()};
}

// talvex-sibling with the session directory set.
inline std::vector<std::string> sibling(std::initializer_list<std::string> args) {
  // TALVEX_SIBLING_BIN comes from the build. The session directory reaches the sibling only
  // through the env passed to run or Child, such as session_env.
  std::vector<std::string> argv = {TALVEX_SIBLING_BIN};
  argv.insert(argv.end(), args);
  return argv;
}

#endif

// A single override naming the directory the sibling's session files live in.
inline std::map<std::string, std::string> session_env(const std::filesystem::path &dir) {
  return {{"TALVEX_SESSION_RUNTIME_DIR", dir.string()}};
}

} // namespace talvex::testing
