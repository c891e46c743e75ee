#pragma once
// Windows only: one running program per user session. The first start owns a named mutex and
// serves a named pipe; a later start hands its complete argument list over the pipe, waits for
// the first to confirm, and exits.
#ifdef _WIN32
#include "result.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace talvex {

class SingleInstance {
public:
  // Called on the listener thread with a later start's arguments (program path first).
  using Handler = std::function<void(std::vector<std::string> argv)>;

  // `app` names the mutex and the pipe; the user's identity and session are added to both. The
  // result is the running listener for the first start, or null once `argv` has been handed to
  // the first start (this process should then exit). An error when neither worked within
  // `limit`.
  static Result<std::unique_ptr<SingleInstance>>
  claim(const std::string &app, const std::vector<std::string> &argv, Handler on_second_start,
        std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

  SingleInstance(const SingleInstance &) = delete;
  SingleInstance &operator=(const SingleInstance &) = delete;
  // Stops the listener and releases the mutex.
  ~SingleInstance();

private:
  SingleInstance(void *mutex, std::wstring pipe_name, void *first_pipe, Handler handler);
  void serve(void *pipe);

  void *mutex_;
  std::wstring pipe_name_;
  Handler handler_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
  std::thread listener_;
};

} // namespace talvex
#endif
