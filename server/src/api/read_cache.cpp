/*
 * Serves JSON text that is already serialized, such as ReadCache answers, without copying it for
 * each request.
 */
#include "api/read_cache.hpp"

#include <httplib.h>

namespace talvex::api {

http::Reply json_text_reply(http::Ctx &c, std::shared_ptr<const std::string> text) {
  c.res.status = 200;
  const std::size_t size = text->size();
  // The provider captures the shared pointer, so the text stays alive until the response is sent;
  // each call writes one slice starting at offset.
  c.res.set_content_provider(
      size, "application/json; charset=utf-8",
      [text = std::move(text)](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
        return sink.write(text->data() + offset, length);
      });
  return http::Reply::written();
}

} // namespace talvex::api
