#pragma once
// The answer classes of the writes to Amazon made from the entity, portfolio and placement pages:
// 2xx only when Amazon confirmed; a rejection is 422 with status "rejected"; a lost answer is 409
// with status "unknown" (never a 2xx, so no client can take it for success); a repeated intent
// key answers its first outcome.
#include "change/http_change.hpp"
#include "http/router.hpp"
#include "http/write_safety.hpp"

namespace talvex::api {

inline http::Reply answer_outcome(http::Ctx &c, const change::Outcome &o, int ok_status) {
  using S = change::Outcome::Status;
  if (o.replay_status)
    return http::write_safety::replay(c, *o.replay_status, o.replay_body);
  if (o.status == S::Succeeded) {
    if (ok_status == 204)
      return http::Reply::no_content();
    return http::Reply(ok_status, o.stored ? o.stored->answer : Json::object());
  }
  Json body = change::outcome_json(o);
  if (o.status == S::Unknown) {
    body["status"] = "unknown";
    body["code"] = "outcome_unknown";
    return http::Reply(409, body);
  }
  body["status"] = "rejected";
  return http::Reply(422, body);
}

} // namespace talvex::api
