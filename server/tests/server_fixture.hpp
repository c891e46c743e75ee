/*
 * Starts a real App inside the test process and wraps it in blocking HTTP helpers. test_settings
 * supplies the defaults. TestServer owns the App, starts it in its constructor and stops it in its
 * destructor. Each request helper opens a fresh httplib client on the App's port and puts /api/v1
 * in front of the path. login posts to headless-login with the shared demo password and parses the
 * tokens, while json_of and wait_for help tests read replies and wait on other threads.
 */
#pragma once
// A real server in-process: port 0, in-memory database, demo identities, test hooks on, and a
// cheap password hash so each start stays fast. Tests talk to it over HTTP with httplib.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/json.hpp"
#include "core/settings.hpp"
#include "app/app.hpp"

namespace talvex::testing {

// A fixed signing key lets tests check tokens; secrets_on_disk_test clears it so that the server
// keeps its own key file instead. kPassword is the password that login sends for every seeded demo
// user.
inline constexpr const char *kJwtSecret = "test-signing-key-0123456789abcdef-0123456789";
inline constexpr const char *kPassword = "talvex-demo";

inline Settings test_settings() {
  Settings s;
  s.listen_host = "127.0.0.1";
  // Port 0 lets the OS pick a free port; tests read the chosen one back through port().
  s.listen_port = 0;
  s.db_path = ":memory:";
  s.seed = "identity";
  s.cors_origins = Settings::default_cors_origins();
  s.demo_password = kPassword;
  s.test_hooks = true;
  s.jwt_secret = kJwtSecret;
  s.pbkdf2_iterations = 1000;
  s.quiet = true;
  s.max_streams = 4;
  s.worker_threads = 8;
  return s;
}

struct Tokens {
  std::string access;
  std::string refresh;
  std::string org;
  Json raw;
};

class TestServer {
public:
  // The App is started before the constructor returns, so port() and requests work at once.
  explicit TestServer(Settings s = test_settings())
      : app_(std::make_unique<app::App>(std::move(s))) {
    app_->start();
  }
  // The destructor calls stop even after a test has already called it, so App::stop then runs a
  // second time.
  ~TestServer() { stop(); }
  void stop() {
    if (app_)
      app_->stop();
  }
  int port() const { return app_->port(); }
  app::App &app() { return *app_; }

  // Each call builds a new client with 5 s to connect and 10 s per read, so a hung server fails a
  // test rather than blocking it.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", app_->port());
    c.set_read_timeout(10, 0);
    c.set_connection_timeout(5, 0);
    return c;
  }

  // POST a JSON body below /api/v1.
  httplib::Result post(const std::string &path, const Json &body, const std::string &access = "",
                       httplib::Headers headers = {}) const {
    // An empty access string sends no Authorization header; any other value is sent as a Bearer
    // token.
    if (!access.empty())
      headers.emplace("Authorization", "Bearer " + access);
    return client().Post(("/api/v1" + path).c_str(), headers, body.dump(), "application/json");
  }
  httplib::Result get(const std::string &path, const std::string &access = "",
                      httplib::Headers headers = {}) const {
    if (!access.empty())
      headers.emplace("Authorization", "Bearer " + access);
    return client().Get(("/api/v1" + path).c_str(), headers);
  }
  // Sends an empty body with an empty content type, and always a Bearer header.
  httplib::Result patch(const std::string &path, const std::string &access) const {
    return client().Patch(("/api/v1" + path).c_str(), {{"Authorization", "Bearer " + access}}, "",
                          "");
  }
  httplib::Result del(const std::string &path, const std::string &access) const {
    return client().Delete(("/api/v1" + path).c_str(), {{"Authorization", "Bearer " + access}});
  }
  // Unlike the other helpers, put sends no Authorization header at all.
  httplib::Result put(const std::string &path, const Json &body) const {
    return client().Put(("/api/v1" + path).c_str(), body.dump(), "application/json");
  }

  // Logs in through headless-login with the shared demo password and productId "ads"; a transport
  // failure or any status other than 200 throws, naming the user.
  Tokens login(const std::string &company, const std::string &user) const {
    auto r = post("/auth/headless-login", {{"companyName", company},
                                           {"username", user},
                                           {"password", kPassword},
                                           {"productId", "ads"}});
    if (!r || r->status != 200)
      throw std::runtime_error("login failed for " + user);
    return tokens_of(r->body);
  }
  // at() throws if access_token, refresh_token or org_id is missing; raw keeps the whole reply for
  // tests that need other fields.
  static Tokens tokens_of(const std::string &body) {
    Json j = Json::parse(body);
    return {j.at("access_token").get<std::string>(), j.at("refresh_token").get<std::string>(),
            j.at("org_id").get<std::string>(), j};
  }

private:
  std::unique_ptr<app::App> app_;
};

// Null on transport failure; the third argument false turns off parse exceptions, so a body that
// is not JSON does not throw.
inline Json json_of(const httplib::Result &r) {
  if (!r)
    return nullptr;
  return Json::parse(r->body, nullptr, false);
}

// Waits (up to `timeout`) until `done()` holds, re-checking whenever `cv` is notified.
inline bool wait_for(std::mutex &m, std::condition_variable &cv, const std::function<bool()> &done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // done is checked under the lock before the first wait and after each wakeup; the result is its
  // last value, which is false on timeout.
  std::unique_lock lock(m);
  return cv.wait_for(lock, timeout, done);
}

} // namespace talvex::testing
