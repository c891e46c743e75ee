#include "api/read_cache.hpp"

#include <httplib.h>

namespace talvex::api {

http::Reply json_text_reply(http::Ctx &c, const std::string &text) {
  c.res.status = 200;
  c.res.set_content(text, "application/json; charset=utf-8");
  return http::Reply::written();
}

} // namespace talvex::api
