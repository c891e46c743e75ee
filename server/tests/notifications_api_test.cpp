// The notification inbox and its event stream over real HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "http/request_log.hpp"
#include "server_fixture.hpp"

using talvex::Json;
using namespace talvex::testing;

namespace {

// Creates a notification through the test hook for a demo user and expects 201. It returns the
// created notification, whose id later calls use. An empty severity is sent whenever none is
// given.
Json notify(const TestServer &s, const std::string &user, const std::string &title,
            const std::string &severity = "") {
  auto r = s.post("/test-hooks/notifications", {{"company", "demo"},
                                                {"username", user},
                                                {"title", title},
                                                {"body", "line 1\nline 2"},
                                                {"type", "ads.alert"},
                                                {"severity", severity},
                                                {"data", {{"link", "/sp"}}}});
  EXPECT_EQ(r->status, 201) << r->body;
  return json_of(r);
}

TEST(NotificationsApi, InboxOperations) {
  TestServer server;
  Tokens admin = server.login("demo", "admin");
  Tokens viewer = server.login("demo", "viewer");
  // The demo seed leaves a few notifications; start from an empty inbox.
  Json seeded = json_of(server.get("/notifications", admin.access));
  // Before the inbox is cleared, the demo seed gives admin 3 notifications, 2 of them unread.
  EXPECT_EQ(seeded["total"], 3);
  EXPECT_EQ(seeded["unread"], 2);
  // Both inboxes are cleared so that the counts that follow are exact.
  ASSERT_EQ(server.del("/notifications/clear", admin.access)->status, 204);
  ASSERT_EQ(server.del("/notifications/clear", viewer.access)->status, 204);
  Json a = notify(server, "admin", "first");
  Json b = notify(server, "admin", "second", "critical");
  Json c = notify(server, "admin", "third");
  // Goes into viewer's inbox and must never show up in admin's lists or counts.
  notify(server, "viewer", "someone else's");

  // With limit=2 over three notifications, the list is newest first, while total and unread still
  // count all three.
  Json list = json_of(server.get("/notifications?limit=2", admin.access));
  ASSERT_EQ(list["data"].size(), 2u);
  EXPECT_EQ(list["data"][0]["title"], "third"); // newest first
  EXPECT_EQ(list["data"][1]["id"], b["id"]);
  EXPECT_EQ(list["data"][1]["severity"], "critical");
  EXPECT_EQ(list["data"][1]["data"]["link"], "/sp");
  EXPECT_EQ(list["data"][1]["isRead"], false);
  EXPECT_EQ(list["total"], 3);
  EXPECT_EQ(list["unread"], 3);

  // Marking a notification read answers 204 with an empty body.
  auto read = server.patch("/notifications/" + a["id"].get<std::string>() + "/read", admin.access);
  EXPECT_EQ(read->status, 204);
  EXPECT_TRUE(read->body.empty());
  EXPECT_EQ(json_of(server.get("/notifications/unread-count", admin.access))["count"], 2);
  EXPECT_EQ(json_of(server.get("/notifications?unread=true", admin.access))["data"].size(), 2u);

  // Another user's notification is out of reach, and nothing about it changes.
  std::string theirs = json_of(server.get("/notifications", viewer.access))["data"][0]["id"];
  // Another user's notification gets 404, not a permission error, and so does an id that is not
  // numeric.
  EXPECT_EQ(server.patch("/notifications/" + theirs + "/read", admin.access)->status, 404);
  EXPECT_EQ(server.del("/notifications/" + theirs, admin.access)->status, 404);
  EXPECT_EQ(server.del("/notifications/abc", admin.access)->status, 404);
  // Viewer's unread count is still 1, so admin's refused calls changed nothing.
  EXPECT_EQ(json_of(server.get("/notifications/unread-count", viewer.access))["count"], 1);

  // Deleting "third" leaves "first" (read) and "second" (unread), so clearing only read
  // notifications leaves "second".
  EXPECT_EQ(server.del("/notifications/" + c["id"].get<std::string>(), admin.access)->status, 204);
  EXPECT_EQ(server.del("/notifications/clear?onlyRead=true", admin.access)->status,
            204); // drops "first"
  list = json_of(server.get("/notifications", admin.access));
  ASSERT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["data"][0]["title"], "second");
  // read-all is sent through the raw client, with an empty body and content type and the bearer
  // token in the header.
  auto all = server.client().Post("/api/v1/notifications/read-all",
                                  {{"Authorization", "Bearer " + admin.access}}, "", "");
  EXPECT_EQ(all->status, 204);
  EXPECT_EQ(json_of(server.get("/notifications/unread-count", admin.access))["count"], 0);
  EXPECT_EQ(server.del("/notifications/clear", admin.access)->status, 204);
  EXPECT_EQ(json_of(server.get("/notifications", admin.access))["total"], 0);

  // limit 0, limit 501, a non-numeric limit and a non-boolean unread all get 400.
  for (std::string bad : {"limit=0", "limit=501", "limit=x", "unread=maybe"})
    EXPECT_EQ(server.get("/notifications?" + bad, admin.access)->status, 400) << bad;
}

// Reads the event stream on a thread of its own and collects its JSON messages.
class StreamReader {
public:
  // Each reader has its own client with a 30-second read timeout, and its background thread holds
  // the stream request open.
  StreamReader(const TestServer &server, const std::string &query)
      : cli_(std::make_unique<httplib::Client>("127.0.0.1", server.port())) {
    cli_->set_read_timeout(30, 0);
    thread_ = std::thread([this, query] {
      // Records the status as soon as the response headers arrive and wakes any waiters; returning
      // true keeps the response being read.
      auto r = cli_->Get(("/api/v1/notifications/stream?" + query).c_str(), httplib::Headers{},
                         [this](const httplib::Response &res) {
                           std::lock_guard lock(m_);
                           status_ = res.status;
                           cv_.notify_all();
                           return true;
                         },
                         [this](const char *data, size_t len) {
                           std::lock_guard lock(m_);
                           buffer_.append(data, len);
                           size_t end;
                           while ((end = buffer_.find("\n\n")) != std::string::npos) {
                             std::string block = buffer_.substr(0, end);
                             buffer_.erase(0, end + 2);
                             if (block.rfind("data: ", 0) == 0)
                               messages_.push_back(Json::parse(block.substr(6)));
                           }
                           cv_.notify_all();
                           return !stop_;
                         });
      // When the request returns, a connection that failed with no status seen gets -1, and a
      // completed response overwrites the status with its final one.
      std::lock_guard lock(m_);
      ended_ = true;
      if (!r && status_ == 0)
        status_ = -1;
      if (r)
        status_ = r->status;
      cv_.notify_all();
    });
  }
  // stop_ is set under the lock before cli_->stop(), so the receiver returns false rather than
  // reading on. The join then waits for the thread's last update.
  ~StreamReader() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cli_->stop();
    thread_.join();
  }
  std::vector<Json> snapshot() {
    std::lock_guard lock(m_);
    return messages_;
  }
  // pred is checked while m_ is held, so it always sees messages_ as the receiver left them, never
  // half-appended.
  bool wait(const std::function<bool(const std::vector<Json> &)> &pred) {
    return wait_for(m_, cv_, [&] { return pred(messages_); });
  }
  bool wait_status() {
    return wait_for(m_, cv_, [&] { return status_ != 0; });
  }
  bool wait_end() {
    return wait_for(m_, cv_, [&] { return ended_; });
  }
  int status() {
    std::lock_guard lock(m_);
    return status_;
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  std::string buffer_;
  std::vector<Json> messages_;
  // 0 means no response yet; -1 means the request failed before any status arrived.
  int status_ = 0;
  bool ended_ = false;
  bool stop_ = false;
  std::unique_ptr<httplib::Client> cli_;
  std::thread thread_;
};

// True if any message of the given kind has a payload that satisfies pred.
bool has(const std::vector<Json> &msgs, const std::string &kind,
         const std::function<bool(const Json &)> &pred) {
  for (const auto &m : msgs)
    if (m["kind"] == kind && pred(m["payload"]))
      return true;
  return false;
}

TEST(NotificationsApi, StreamDeliversNewNotificationsAndEndsOnShutdown) {
  TestServer server;
  Tokens admin = server.login("demo", "admin");
  Tokens viewer = server.login("demo", "viewer");
  ASSERT_EQ(server.del("/notifications/clear", admin.access)->status, 204);
  // One unread notification exists before the streams open, so admin's first unread event should
  // report 1.
  notify(server, "admin", "before");

  // The access token travels in the query, percent-encoded, on the stream request.
  StreamReader admin_stream(server,
                            "access_token=" + httplib::detail::encode_query_param(admin.access));
  StreamReader viewer_stream(server,
                             "access_token=" + httplib::detail::encode_query_param(viewer.access));
  // The stream opens with the current unread count.
  ASSERT_TRUE(admin_stream.wait([](const auto &m) {
    return has(m, "unread", [](const Json &p) { return p["count"] == 1; });
  }));
  // Viewer's stream only needs to have opened; its first message is enough.
  ASSERT_TRUE(viewer_stream.wait([](const auto &m) { return !m.empty(); }));

  // A new notification must reach admin's stream both as the notification itself and as an unread
  // count of 2.
  Json created = notify(server, "admin", "live", "warning");
  ASSERT_TRUE(admin_stream.wait([&](const auto &m) {
    return has(m, "notification",
               [&](const Json &p) { return p["id"] == created["id"] && p["title"] == "live"; }) &&
           has(m, "unread", [](const Json &p) { return p["count"] == 2; });
  }));
  // Marking read elsewhere updates the count on the stream.
  server.patch("/notifications/" + created["id"].get<std::string>() + "/read", admin.access);
  // The last message being unread with count 1 shows that marking read through another request is
  // pushed onto the stream.
  ASSERT_TRUE(admin_stream.wait([](const auto &m) {
    return !m.empty() && m.back()["kind"] == "unread" && m.back()["payload"]["count"] == 1;
  }));
  // Nothing of it reached the other user.
  notify(server, "viewer", "theirs");
  // Viewer's stream receives its own notification.
  ASSERT_TRUE(viewer_stream.wait([](const auto &m) {
    return has(m, "notification", [](const Json &p) { return p["title"] == "theirs"; });
  }));
  // Events reach each stream in order, so "live" would have come before "theirs".
  EXPECT_FALSE(has(viewer_stream.snapshot(), "notification",
                   [](const Json &p) { return p["title"] == "live"; }));

  // Stopping the server ends open streams promptly instead of waiting for them.
  auto started = std::chrono::steady_clock::now();
  // Stopping must end both streams within 5 seconds, well below the readers' 30-second timeout.
  server.stop();
  EXPECT_TRUE(admin_stream.wait_end());
  EXPECT_TRUE(viewer_stream.wait_end());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(NotificationsApi, StreamNeedsAValidTokenAndHasALimit) {
  auto settings = test_settings();
  // Only two streams may be open at once.
  settings.max_streams = 2;
  TestServer server(settings);
  Tokens admin = server.login("demo", "admin");
  {
    // Each refused reader sits in its own block, so it is destroyed and its connection closed
    // before the next one opens.
    StreamReader bad(server, "access_token=not-a-token");
    ASSERT_TRUE(bad.wait_status());
    EXPECT_EQ(bad.status(), 401);
  }
  {
    StreamReader none(server, "");
    ASSERT_TRUE(none.wait_status());
    EXPECT_EQ(none.status(), 401);
  }
  std::string q = "access_token=" + httplib::detail::encode_query_param(admin.access);
  // The first message on each stream shows both streams are open before the third is tried.
  StreamReader one(server, q), two(server, q);
  ASSERT_TRUE(one.wait([](const auto &m) { return !m.empty(); }));
  ASSERT_TRUE(two.wait([](const auto &m) { return !m.empty(); }));
  StreamReader three(server, q);
  ASSERT_TRUE(three.wait_status());
  // The third stream beyond the limit gets 503.
  EXPECT_EQ(three.status(), 503);
  // Ordinary requests still have workers while the streams are open.
  EXPECT_EQ(server.get("/notifications", admin.access)->status, 200);
}

TEST(RequestLog, TokensAndTicketsAreRedacted) {
  using talvex::http::redact_target;
  EXPECT_EQ(redact_target("/api/v1/notifications/stream?access_token=eyJ.abc.def"),
            "/api/v1/notifications/stream?access_token=[redacted]");
  // Only access_token, refresh_token, ticket, code and state have their values replaced; limit and
  // b keep theirs.
  EXPECT_EQ(redact_target("/x?limit=20&access_token=a&b=c&refresh_token=r&ticket=t&code=1&state=2"),
            "/x?limit=20&access_token=[redacted]&b=c&refresh_token=[redacted]&ticket=[redacted]&"
            "code=[redacted]&state=[redacted]");
  // A parameter name with percent-encoded letters is still recognised and its value redacted.
  EXPECT_EQ(redact_target("/x?acc%65ss_token=secret"), "/x?acc%65ss_token=[redacted]");
  // A target holding no secret comes back unchanged.
  EXPECT_EQ(redact_target("/api/v1/notifications?limit=20"), "/api/v1/notifications?limit=20");
  // Wherever the secret stands: after a second '?', after ';', in a path segment, or encoded
  // inside another value.
  const std::vector<std::pair<std::string, std::string>> hidden = {
      {"/api/v1/notifications/stream?x=1?access_token=eyJ.abc.def",
       "/api/v1/notifications/stream?x=1?access_token=[redacted]"},
      {"/x?a=1;ticket=t;b=2", "/x?a=1;ticket=[redacted];b=2"},
      {"/x;token=abc/y?Code=9", "/x;token=[redacted]/y?Code=[redacted]"},
      {"/x?next=%2Fy%3Faccess_token%3Dsecret", "/x?next=[redacted]"},
      {"/x??id_token=s&&page=2", "/x??id_token=[redacted]&&page=2"},
  };
  // In the next= case the whole encoded value is replaced, since the secret sits inside it.
  for (const auto &[target, expected] : hidden)
    EXPECT_EQ(redact_target(target), expected) << target;
}

} // namespace
