/*
 * Starts the app in-process with demo-seeded settings and drives it over loopback HTTP the way a
 * client would. Server owns an app::App that is started on construction and stopped on
 * destruction. sign_in opens a session straight through the token service, and call then sends
 * JSON under /api/v1 with that caller's token and enterprise id. faults and on_amazon reach
 * test-hook routes without credentials: one sets forced outcomes or latency, and the other reads
 * what the simulated platform holds. forced builds the payload that faults sends.
 */
#pragma once
// A demo-seeded server over real HTTP for the entity tests: sign-in, JSON calls, fault settings
// and what Amazon holds.
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "core/json.hpp"
#include "http/services.hpp"
#include "http/tokens.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

namespace entities_test {

using namespace talvex;

struct Caller {
  std::string token;
  std::string org;
};

// A status of 0 means no response arrived, and an empty body comes back as null.
struct Answer {
  int status = 0;
  Json body;
};

// The default in-memory database lives only as long as one Server, so the restart test passes a
// file path that a second Server can reopen.
inline Settings demo_settings(const std::string &db_path = ":memory:") {
  Settings s;
  // Requests read the real port from app().port(), never from this field.
  s.listen_port = 0;
  s.db_path = db_path;
  s.seed = "demo";
  s.quiet = true;
  s.test_hooks = true;
  s.pbkdf2_iterations = 1000;
  s.jwt_secret = "entities-test-signing-key-0123456789abcdef";
  return s;
}

class Server {
public:
  explicit Server(Settings s) : app_(std::make_unique<app::App>(std::move(s))) { app_->start(); }
  ~Server() { app_->stop(); }
  app::App &app() { return *app_; }
  store::Database &db() { return app_->services().db; }

  // Creates the session inside one write transaction instead of posting credentials, and returns
  // the token together with the organisation id that every call must send.
  Caller sign_in(const std::string &company, const std::string &user) {
    auto &svc = app_->services();
    return svc.db.write([&](store::Connection &c) {
      auto co = store::find_company(c, company);
      auto u = store::find_user(c, co->id, user);
      auto t = svc.tokens.start_session(c, *u, "test");
      return Caller{t.access_token, t.org_id};
    });
  }

  Answer call(const Caller &who, const std::string &method, const std::string &path,
              const Json &body = nullptr) {
    // Each request gets a new client, so calls made from separate threads share no connection
    // state.
    httplib::Client cli("127.0.0.1", app_->port());
    cli.set_read_timeout(20, 0);
    httplib::Headers h = {{"Authorization", "Bearer " + who.token},
                          {"X-Enterprise-Id", who.org}};
    const std::string url = "/api/v1" + path;
    const std::string text = body.is_null() ? "" : body.dump();
    auto send = [&]() -> httplib::Result {
      if (method == "GET")
        return cli.Get(url.c_str(), h);
      if (method == "POST")
        return cli.Post(url.c_str(), h, text, "application/json");
      if (method == "PATCH")
        return cli.Patch(url.c_str(), h, text, "application/json");
      // Any method other than GET, POST or PATCH is sent as DELETE.
      return cli.Delete(url.c_str(), h);
    };
    httplib::Result r = send();
    if (!r)
      return {0, nullptr};
    return {r->status, r->body.empty() ? Json(nullptr) : Json::parse(r->body, nullptr, false)};
  }

  void faults(const Json &settings) {
    httplib::Client cli("127.0.0.1", app_->port());
    auto r = cli.Put("/api/v1/test-hooks/faults", settings.dump(), "application/json");
    if (!r || r->status >= 300)
      throw std::runtime_error("fault settings refused");
  }

  // Amazon's entities of the kind in the account.
  Json on_amazon(std::int64_t account, const std::string &kind) {
    httplib::Client cli("127.0.0.1", app_->port());
    auto r = cli.Get(("/api/v1/test-hooks/platform-entities?accountId=" + std::to_string(account) +
                      "&kind=" + kind)
                         .c_str());
    if (!r || r->status != 200)
      throw std::runtime_error("platform entities unavailable");
    return Json::parse(r->body);
  }

private:
  std::unique_ptr<app::App> app_;
};

// Forces the next `count` platform calls of `operation` to one outcome.
inline Json forced(const std::string &operation, const std::string &outcome, bool applied,
                   int count = 1) {
  return {{"forced", Json::array({{{"operation", operation},
                                   {"outcome", outcome},
                                   {"applied", applied},
                                   {"count", count}}})}};
}

} // namespace entities_test
