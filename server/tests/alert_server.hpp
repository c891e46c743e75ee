/*
 * Runs a real app server on a demo-seeded database for alert tests. The clock starts at a given
 * instant and is moved only through the clock test hook. The constructor stores the settings and
 * starts the server. Each start signs in the admin and the viewer and then waits until no alert
 * pass is running or due. call() sends requests with the admin token by default, and
 * advance_hours() steps the clock one hour at a time, settling after each step. Helper reads go
 * straight to the app's database to find accounts, inbox tasks of a rule and counts of admin
 * notifications.
 */
#pragma once
// A real server over a demo-seeded database, its simulated clock started by setting and moved
// through the clock test hook, signed in as the demo admin (and viewer).
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/app.hpp"
#include "core/iso_time.hpp"
#include "core/json.hpp"
#include "http/services.hpp"
#include "server_fixture.hpp"
#include "store/database.hpp"

namespace alerts_test {

using namespace talvex;

// A database file of its own, for tests that restart the server on it.
inline std::string temp_db(const std::string &name) {
  // The path includes the process id and the test name, so parallel runs and different tests get
  // separate files.
  auto dir = std::filesystem::temp_directory_path() /
             ("talvex-alerts-" + std::to_string(::getpid()) + "-" + name);
  // Wiping the directory first means no database from an earlier run is reused.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return (dir / "server.db").string();
}

class AlertServer {
public:
  AlertServer(const std::string &db_path, const std::string &clock_start) {
    settings_ = talvex::testing::test_settings();
    settings_.db_path = db_path;
    settings_.seed = "demo";
    // Starts the simulated clock at the given ISO instant rather than at wall time.
    settings_.clock_start_ms = parse_iso_instant(clock_start);
    start();
  }
  ~AlertServer() { stop(); }
  void start() {
    app_ = std::make_unique<app::App>(settings_);
    app_->start();
    // New tokens are taken after each start, so restart() leaves callers with valid ones.
    admin_ = login("admin");
    viewer_ = login("viewer");
    // Waits for any alert pass that the start made due, so a test begins from a quiet state.
    settle();
  }
  void stop() {
    if (app_)
      app_->stop();
    // Resetting after stop lets start() build a new App on the same settings and database file.
    app_.reset();
  }
  void restart() {
    stop();
    start();
  }
  app::App &app() { return *app_; }
  const std::string &viewer() const { return viewer_; }

  std::string login(const std::string &user) {
    auto r = call("POST", "/auth/headless-login",
                  {{"companyName", "demo"}, {"username", user},
                   {"password", talvex::testing::kPassword}, {"productId", "ads"}}, "");
    // Throws if the response has no access_token, which makes a failed login fail the test.
    return r.second.at("access_token").get<std::string>();
  }

  std::pair<int, Json> call(const std::string &method, const std::string &path,
                            const Json &body = nullptr, std::optional<std::string> token = {}) {
    httplib::Client c("127.0.0.1", app_->port());
    c.set_read_timeout(15, 0);
    httplib::Headers h;
    // Without a token the admin's is used. The empty string that login() passes means no
    // Authorization header at all.
    const std::string bearer = token ? *token : admin_;
    if (!bearer.empty())
      h.emplace("Authorization", "Bearer " + bearer);
    const std::string url = "/api/v1" + path;
    const std::string text = body.is_null() ? "" : body.dump();
    // Any method not listed here, including "POST", is sent as a POST with a JSON body.
    httplib::Result r = method == "GET"     ? c.Get(url.c_str(), h)
                        : method == "PUT"   ? c.Put(url.c_str(), h, text, "application/json")
                        : method == "PATCH" ? c.Patch(url.c_str(), h, text, "application/json")
                        : method == "DELETE" ? c.Delete(url.c_str(), h)
                                            : c.Post(url.c_str(), h, text, "application/json");
    // Status 0 with a null body stands for no response at all, for example on connection failure
    // or timeout.
    if (!r)
      return {0, nullptr};
    return {r->status, Json::parse(r->body, nullptr, false)};
  }

  // Moves the clock forward by whole hours, one at a time, letting each hourly pass finish.
  void advance_hours(int hours) {
    for (int i = 0; i < hours; ++i) {
      // Steps from the server's own clock, so the hours build on any earlier moves.
      const std::int64_t next = app_->services().clock.now_ms() + 3600 * 1000;
      auto r = call("PUT", "/test-hooks/clock", {{"now", store::iso8601(next)}});
      // On failure ASSERT_EQ leaves only this method, and no further hours are stepped.
      ASSERT_EQ(r.first, 200) << r.second.dump();
      settle();
    }
  }

  // Waits until no alert pass is running or due at the current simulated time.
  void settle() {
    // Reads "now" once, so jobs that fall due at later times are not waited for.
    const std::int64_t now = app_->services().clock.now_ms();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
      // Idle means no alerts.pass job is running and none is pending with due_at at or before now.
      const bool idle = app_->services().db.read([&](store::Connection &c) {
        return !c.scalar_int("SELECT 1 FROM ads_jobs WHERE kind = 'alerts.pass' "
                             "AND (state = 'running' OR (state = 'pending' AND due_at <= ?))",
                             now)
                    .has_value();
      });
      if (idle)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Gives up after 15 seconds of wall time, reporting a failure but letting the test go on.
    ADD_FAILURE() << "alert passes did not finish";
  }

  // An active account of the demo enterprise (the first has spend so far).
  std::string account(int nth = 0) {
    return app_->services().db.read([&](store::Connection &c) {
      auto s = c.query("SELECT a.id FROM ads_accounts a JOIN companies co ON co.id = a.enterprise_id "
                       "WHERE co.slug = 'demo' AND a.is_active = 1 ORDER BY a.id LIMIT 1 OFFSET ?",
                       nth);
      // Throws when the demo enterprise has nth or fewer active accounts, since OFFSET then skips
      // every row.
      if (!s.step())
        throw std::runtime_error("no such account");
      return std::to_string(s.int64(0));
    });
  }
  std::vector<Json> tasks_of_rule(const std::string &account, const Json &rule) {
    std::vector<Json> out;
    // Filters the account's whole inbox down to the tasks whose ruleId equals the rule's id.
    for (const Json &t : call("GET", "/ads/alert-inbox?accountId=" + account).second)
      if (t["ruleId"] == rule["id"])
        out.push_back(t);
    return out;
  }

  int notifications_of(const Json &task) {
    return static_cast<int>(app_->services()
                                .db.read([&](store::Connection &c) {
                                  // Counts only the admin's ads.alert notifications whose stored
                                  // data names this task; when there is no row, 0 is returned.
                                  return c.scalar_int(
                                      "SELECT count(*) FROM notifications n JOIN users u "
                                      "ON u.id = n.user_id WHERE u.username = 'admin' AND "
                                      "n.type = 'ads.alert' AND json_extract(n.data, '$.taskId') = ?",
                                      task["id"].get<std::string>());
                                })
                                .value_or(0));
  }

private:
  Settings settings_;
  std::unique_ptr<app::App> app_;
  std::string admin_, viewer_;
};

} // namespace alerts_test
