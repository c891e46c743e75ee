// The user's notification inbox and its event stream.
//
// Stream: GET /notifications/stream?access_token=… (EventSource cannot send headers). Messages
// are unnamed events whose data is {"kind":"notification","payload":{…}} or
// {"kind":"unread","payload":{"count":n}}; the first message is the current unread count, and a
// comment line every 15 seconds keeps proxies and the client's connection awake.
#include <httplib.h>

#include "http/event_hub.hpp"
#include "http/family.hpp"
#include "http/guarded_server.hpp"
#include "http/notifier.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/database.hpp"
#include "store/notifications.hpp"

namespace talvex::api {

using http::ApiError;
using http::Ctx;
using http::Reply;

namespace {

// Only 1 to 18 ASCII digits are accepted, so stoll cannot overflow: the largest accepted id,
// 999999999999999999, is below the int64 maximum of about 9.22e18. Empty or non-numeric ids get a
// 404, not a 400.
int64_t notification_id(Ctx &c) {
  const std::string &id = c.param("id");
  if (id.empty() || id.size() > 18 || !std::all_of(id.begin(), id.end(), ::isdigit))
    throw ApiError(404, "not_found", "notification not found");
  return std::stoll(id);
}

// Absent, empty, "false" and "0" read as false; only "true" and "1" read as true. Any other value,
// such as "yes", is a 400 naming the field.
bool flag(Ctx &c, const char *name) {
  auto v = c.query(name);
  if (!v || v->empty() || *v == "false" || *v == "0")
    return false;
  if (*v == "true" || *v == "1")
    return true;
  throw ApiError(400, "invalid_field", std::string(name) + " must be true or false",
                 {{"field", name}});
}

Reply list(Ctx &c) {
  store::NotificationQuery q;
  if (auto cat = c.query("category"); cat && !cat->empty()) {
    if (cat->size() > 64)
      throw ApiError(400, "invalid_field", "category is too long");
    q.category = *cat;
  }
  q.unread_only = flag(c, "unread");
  // The four-character limit keeps stoi in range. "12345" fails the digit test and becomes 0, then
  // a 400; "0500" passes as 500; "600" parses but is out of range.
  if (auto limit = c.query("limit"); limit && !limit->empty()) {
    bool digits = limit->size() <= 4 && std::all_of(limit->begin(), limit->end(), ::isdigit);
    int n = digits ? std::stoi(*limit) : 0;
    if (n < 1 || n > 500)
      throw ApiError(400, "invalid_field", "limit must be from 1 to 500", {{"field", "limit"}});
    q.limit = n;
  }
  int64_t user = c.auth().user_id;
  // The store gets the filter only after every parameter has passed validation, so a bad request
  // never reaches the database.
  return c.services.db.read(
      [&](store::Connection &conn) { return store::list_notifications(conn, user, q); });
}

Reply unread(Ctx &c) {
  int64_t user = c.auth().user_id;
  int64_t n =
      c.services.db.read([&](store::Connection &conn) { return store::unread_count(conn, user); });
  return Json{{"count", n}};
}

Reply mark_read(Ctx &c) {
  int64_t id = notification_id(c), user = c.auth().user_id;
  // The write reports whether a row of this user matched, so another user's id gets the same 404
  // as a missing one.
  bool found = c.services.db.write(
      [&](store::Connection &conn) { return store::mark_notification_read(conn, user, id); });
  if (!found)
    throw ApiError(404, "not_found", "notification not found");
  // The unread push comes only after a successful write, so open streams receive the new count.
  c.services.notifier.push_unread(user);
  return Reply::no_content();
}

Reply read_all(Ctx &c) {
  int64_t user = c.auth().user_id;
  // No match check here: marking everything read always succeeds and always pushes a count, even
  // when nothing changed.
  c.services.db.write(
      [&](store::Connection &conn) { store::mark_all_notifications_read(conn, user); });
  c.services.notifier.push_unread(user);
  return Reply::no_content();
}

Reply remove(Ctx &c) {
  int64_t id = notification_id(c), user = c.auth().user_id;
  bool found = c.services.db.write(
      [&](store::Connection &conn) { return store::delete_notification(conn, user, id); });
  if (!found)
    throw ApiError(404, "not_found", "notification not found");
  c.services.notifier.push_unread(user);
  return Reply::no_content();
}

Reply clear(Ctx &c) {
  int64_t user = c.auth().user_id;
  // onlyRead=true deletes only notifications already read; absent or false clears them all.
  bool only_read = flag(c, "onlyRead");
  c.services.db.write(
      [&](store::Connection &conn) { store::clear_notifications(conn, user, only_read); });
  c.services.notifier.push_unread(user);
  return Reply::no_content();
}

// The JSON must contain no newline: a line break would end the data field early. A blank line
// closes each event.
std::string sse_message(const std::string &json) { return "data: " + json + "\n\n"; }

Reply stream(Ctx &c) {
  const int64_t user = c.auth().user_id;
  http::EventHub &events = c.services.events;
  // Subscribing before the unread count is read means a change made in between is either in the
  // count or queued for the subscription.
  auto sub = events.subscribe(user);
  if (!sub) {
    // A refused stream client must not idle on a worker.
    http::connection::close_after_answer(c.res);
    throw ApiError(503, "too_many_streams", "too many open notification streams; try again later");
  }
  int64_t count =
      c.services.db.read([&](store::Connection &conn) { return store::unread_count(conn, user); });

  // Held through a shared_ptr, so every copy of the provider lambda sees the same greeting flag
  // and last-write time.
  struct State {
    bool greeted = false;
    std::chrono::steady_clock::time_point last_write = std::chrono::steady_clock::now();
  };
  auto state = std::make_shared<State>();
  // "retry: 3000" asks EventSource to wait 3 seconds before reconnecting. The greeting carries the
  // count read above.
  const std::string hello =
      "retry: 3000\n\n" +
      sse_message(Json{{"kind", "unread"}, {"payload", {{"count", count}}}}.dump());
  c.res.status = 200;
  c.res.set_header("Cache-Control", "no-cache, no-store");
  // Stops a proxy from buffering the stream, which would delay events and pings.
  c.res.set_header("X-Accel-Buffering", "no");
  c.res.set_chunked_content_provider(
      "text/event-stream",
      [sub, state, hello, &events](size_t, httplib::DataSink &sink) {
        // The first call writes only the greeting. A failed write returns false, which ends the
        // response.
        if (!state->greeted) {
          state->greeted = true;
          return sink.write(hello.data(), hello.size());
        }
        std::vector<std::string> out;
        // Blocks for up to 500 ms, so the close and ping checks below run at least twice a second.
        // Events collected before a shutdown are still written.
        bool open = events.wait(sub, out, std::chrono::milliseconds(500));
        if (http::connection::peer_closed()) // the client left: free its slot now, not at a ping
          return false;
        for (const auto &e : out) {
          std::string m = sse_message(e);
          if (!sink.write(m.data(), m.size()))
            return false;
          state->last_write = std::chrono::steady_clock::now();
        }
        if (!open) { // the server is stopping: end the stream cleanly
          sink.done();
          return true;
        }
        // Any event write resets the timer. Checked after each wait, a ping follows 15 to about
        // 15.5 seconds of silence.
        if (std::chrono::steady_clock::now() - state->last_write >= std::chrono::seconds(15)) {
          static const std::string ping = ": keep-alive\n\n";
          if (!sink.write(ping.data(), ping.size()))
            return false;
          state->last_write = std::chrono::steady_clock::now();
        }
        return true;
      },
      [sub, &events](bool) { events.unsubscribe(sub); });
  // The response is already filled in through the content provider, so the router must not write a
  // body.
  return Reply::written();
}

void register_notification_routes(http::Router &r, http::Services &) {
  r.get("/notifications", {}, list);
  r.get("/notifications/unread-count", {}, unread);
  r.patch("/notifications/{id}/read", {}, mark_read);
  r.post("/notifications/read-all", {}, read_all);
  r.del("/notifications/clear", {}, clear);
  r.del("/notifications/{id}", {}, remove);
  // Every other route uses the default authentication.
  r.get("/notifications/stream", {.auth = http::AuthMode::QueryToken}, stream);
}

} // namespace

TALVEX_FAMILY(notifications, .order = 1, .routes = register_notification_routes);

} // namespace talvex::api
