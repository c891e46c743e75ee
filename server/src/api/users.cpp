// The signed-in user's profile and avatar (a preset image address or an uploaded PNG/JPEG,
// served back from here).
#include <httplib.h>

#include "core/crypto.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/avatars.hpp"
#include "store/database.hpp"
#include "store/identity.hpp"

namespace talvex::api {

using http::ApiError;
using http::Ctx;
using http::Reply;

namespace {

// 2 MiB, 2097152 bytes. The upload route's body limit adds 64 KiB on top of this for the multipart
// framing around the file.
constexpr size_t kMaxAvatarBytes = 2 * 1024 * 1024;

Reply me(Ctx &c) {
  const auto &who = c.auth();
  // The user and the company are read in the same read. If either is missing, the reply is a 404.
  auto found = c.services.db.read([&](store::Connection &conn) {
    auto u = store::user_by_id(conn, who.user_id);
    auto co = store::company_by_id(conn, who.org_id);
    return std::make_pair(u, co);
  });
  if (!found.first || !found.second)
    throw ApiError(404, "not_found", "user not found");
  const auto &u = *found.first;
  // Numeric ids go out as decimal strings. A user without an avatar gets an explicit null.
  Json j = {{"id", std::to_string(u.id)},
            {"username", u.username},
            {"displayName", u.display_name},
            {"email", u.email},
            {"avatarUrl", u.avatar_url ? Json(*u.avatar_url) : Json(nullptr)},
            {"orgId", std::to_string(u.company_id)},
            {"companyName", found.second->name},
            {"companySlug", found.second->slug},
            {"scopes", who.scopes}};
  return j;
}

// An image address the UI may show: http(s), no credentials, no blanks or control characters.
bool acceptable_image_url(const std::string &url) {
  // The same 2048 limit as the presetUrl field.
  if (url.size() > 2048)
    return false;
  // rfind with position 0 works as a prefix test.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
    return false;
  // Rejects space and every control byte (all at or below 0x20), DEL, double quote, angle brackets
  // and backslash.
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f || ch == '"' || ch == '<' || ch == '>' || ch == '\\')
      return false;
  // Cannot miss, because the prefix check guarantees "://".
  size_t host_start = url.find("://") + 3;
  size_t host_end = url.find_first_of("/?#", host_start);
  std::string authority = url.substr(
      host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
  return !authority.empty() && authority.find('@') == std::string::npos;
}

Reply save_preset(Ctx &c) {
  const Json &b = c.body();
  std::string url = http::field::string(b, "presetUrl", 2048);
  if (!acceptable_image_url(url))
    throw ApiError(400, "invalid_field", "presetUrl must be an http(s) image address",
                   {{"field", "presetUrl"}});
  int64_t user = c.auth().user_id;
  c.services.db.write(
      [&](store::Connection &conn) { store::set_preset_avatar(conn, user, url); });
  return Json{{"avatarUrl", url}};
}

// The type is decided from the leading bytes of the content, not from what the client declares.
// PNG is matched on its 8-byte signature, and JPEG on its first three bytes.
std::optional<std::string> image_type(const std::string &data) {
  static const std::string png("\x89PNG\r\n\x1a\n", 8);
  if (data.size() >= 8 && data.compare(0, 8, png) == 0)
    return "image/png";
  if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xFF &&
      static_cast<unsigned char>(data[1]) == 0xD8 && static_cast<unsigned char>(data[2]) == 0xFF)
    return "image/jpeg";
  return std::nullopt;
}

Reply upload(Ctx &c) {
  // Checks run cheapest first: form type, field present, non-empty, size, content sniffing, then
  // agreement with the declared type.
  if (!c.req.is_multipart_form_data())
    throw ApiError(415, "unsupported_media_type",
                   "send the image as multipart/form-data in the field \"file\"");
  if (!c.req.has_file("file"))
    throw ApiError(400, "invalid_field", "the field \"file\" is missing", {{"field", "file"}});
  const auto file = c.req.get_file_value("file");
  if (file.content.empty())
    throw ApiError(400, "invalid_field", "the image is empty", {{"field", "file"}});
  if (file.content.size() > kMaxAvatarBytes)
    throw ApiError(413, "payload_too_large", "the image exceeds 2 MB");
  auto type = image_type(file.content);
  if (!type)
    throw ApiError(415, "unsupported_media_type", "only PNG and JPEG images are accepted");
  // A declared type passes if it is empty, application/octet-stream, equal to the sniffed type, or
  // image/jpg for JPEG data. For example, image/png declared over JPEG bytes is refused.
  if (!file.content_type.empty() && file.content_type != "application/octet-stream" &&
      file.content_type != *type && !(file.content_type == "image/jpg" && *type == "image/jpeg"))
    throw ApiError(415, "unsupported_media_type",
                   "the file's content does not match its type " + file.content_type);

  int64_t user = c.auth().user_id;
  // 16 random bytes as hex make 32 characters, the only id length serve_avatar accepts.
  std::string id = crypto::random_hex(16);
  // The stored address is absolute, built on public_origin.
  std::string url = c.services.public_origin + "/api/v1/avatars/" + id;
  c.services.db.write([&](store::Connection &conn) {
    store::save_uploaded_avatar(conn, user, id, *type, file.content, url);
  });
  return Json{{"avatarUrl", url}};
}

Reply serve_avatar(Ctx &c) {
  const std::string &id = c.param("id");
  // An id of the wrong length is answered with 404 before any database read.
  if (id.size() != 32)
    throw ApiError(404, "not_found", "no such avatar");
  auto found =
      c.services.db.read([&](store::Connection &conn) { return store::find_avatar(conn, id); });
  if (!found)
    throw ApiError(404, "not_found", "no such avatar");
  c.res.status = 200;
  // Cached for 31536000 seconds, one year.
  c.res.set_header("Cache-Control", "public, max-age=31536000, immutable");
  // nosniff makes browsers keep the stored content type. The sandbox policy stops the response
  // from loading anything or running script when opened directly.
  c.res.set_header("X-Content-Type-Options", "nosniff");
  c.res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  c.res.set_content(reinterpret_cast<const char *>(found->data.data()), found->data.size(),
                    found->content_type);
  // The response was filled in c.res above, so nothing more is written.
  return Reply::written();
}

void register_user_routes(http::Router &r, http::Services &) {
  r.get("/users/me", {}, me);
  r.post("/users/me/avatar/preset", {.max_body = 16 * 1024}, save_preset);
  r.post("/users/me/avatar", {.max_body = kMaxAvatarBytes + 64 * 1024}, upload);
  // Serving an avatar needs no sign-in; the routes above use the default options.
  r.get("/avatars/{id}", {.auth = http::AuthMode::None}, serve_avatar);
}

} // namespace

TALVEX_FAMILY(users, .order = 1, .routes = register_user_routes);

} // namespace talvex::api
