#pragma once
// Helpers for the Windows tests: private temporary directories and real peer processes started
// with CreateProcessW, their standard output captured so a test can wait on what a peer says.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace talvex::windows_testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The build hands over Unix paths; under Wine the root of the Unix tree is drive Z:.
inline fs::path native_path(const char *built) {
  std::string p = built;
  return p.starts_with("/") ? fs::path("Z:" + p) : fs::path(p);
}

inline fs::path sibling_exe() { return native_path(TALVEX_SIBLING_BIN); }
inline fs::path peer_exe() { return native_path(TALVEX_PEER_BIN); }

class TempDir {
public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() / ("talvex-win-" + std::to_string(::GetCurrentProcessId()) +
                                         "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path &path() const { return path_; }

private:
  fs::path path_;
};

// Quotes one argument the way CommandLineToArgvW and the C runtime split it back.
inline std::wstring quote(const std::wstring &arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// A child process with its standard output on a pipe (read by a thread of its own) and the
// environment of this process plus `env`.
class Child {
public:
  Child(const fs::path &exe, const std::vector<std::string> &args,
        const std::map<std::string, std::string> &env = {}) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0))
      throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    std::wstring command = quote(exe.wstring());
    for (const auto &a : args)
      command += L" " + quote(fs::path(a).wstring());
    std::wstring block = environment_block(env);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    BOOL started = ::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE,
                                    CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup,
                                    &info);
    ::CloseHandle(write_end);
    if (!started) {
      ::CloseHandle(read_end);
      throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
    }
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    reader_ = std::thread([this, read_end] {
      char buf[4096];
      DWORD got = 0;
      while (::ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got > 0) {
        std::lock_guard lock(mutex_);
        out_.append(buf, got);
        changed_.notify_all();
      }
      ::CloseHandle(read_end);
      std::lock_guard lock(mutex_);
      closed_ = true;
      changed_.notify_all();
    });
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  ~Child() {
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
      ::TerminateProcess(process_, 137);
    ::WaitForSingleObject(process_, INFINITE);
    reader_.join();
    ::CloseHandle(process_);
  }

  // Waits until the output holds `needle`; false at the deadline or when the output ended.
  bool wait_for(const std::string &needle, std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      return out_.find(needle) != std::string::npos || closed_;
    }) && out_.find(needle) != std::string::npos;
  }

  std::string out() {
    std::lock_guard lock(mutex_);
    return out_;
  }

  // Waits for the exit (at most `limit`); the exit code, or -1 when still running.
  long wait(std::chrono::milliseconds limit = 60s) {
    if (::WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
      return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

  void kill() { ::TerminateProcess(process_, 137); }

private:
  static std::wstring environment_block(const std::map<std::string, std::string> &env) {
    std::map<std::wstring, std::wstring> vars;
    wchar_t *current = ::GetEnvironmentStringsW();
    for (wchar_t *e = current; *e; e += wcslen(e) + 1) {
      std::wstring entry = e;
      auto eq = entry.find(L'=', 1);
      if (eq != std::wstring::npos)
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    ::FreeEnvironmentStringsW(current);
    for (const auto &[k, v] : env)
      vars[fs::path(k).wstring()] = fs::path(v).wstring();
    std::wstring block;
    for (const auto &[k, v] : vars)
      block += k + L"=" + v + L'\0';
    return block + L'\0';
  }

  HANDLE process_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;
  bool closed_ = false;
};

inline std::map<std::string, std::string> session_env(const fs::path &dir) {
  return {{"TALVEX_SESSION_RUNTIME_DIR", dir.string()}};
}

} // namespace talvex::windows_testing
