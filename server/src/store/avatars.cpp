/*
 * Keeps a user's avatar as either an outside address or an uploaded image in the avatars table.
 * Both setters first delete the user's stored image, so through them a user holds at most one
 * uploaded row, and then record the address through set_avatar_url.
 */
#include "store/avatars.hpp"

#include "store/identity.hpp"

namespace talvex::store {

void set_preset_avatar(Connection &c, int64_t user_id, const std::string &url) {
  c.exec("DELETE FROM avatars WHERE user_id = ?", user_id);
  set_avatar_url(c, user_id, url);
}

void save_uploaded_avatar(Connection &c, int64_t user_id, const std::string &id,
                          const std::string &content_type, const std::string &data,
                          const std::string &url) {
  c.exec("DELETE FROM avatars WHERE user_id = ?", user_id);
  // The bytes go in as a blob under the caller's id, the same id find_avatar reads them back by.
  c.exec("INSERT INTO avatars (id, user_id, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)",
         id, user_id, content_type, BlobView{data.data(), data.size()}, now_ms());
  set_avatar_url(c, user_id, url);
}

std::optional<AvatarImage> find_avatar(Connection &c, const std::string &id) {
  auto s = c.query("SELECT content_type, data FROM avatars WHERE id = ?", id);
  if (!s.step())
    return std::nullopt;
  return AvatarImage{s.text(0), s.blob(1)};
}

} // namespace talvex::store
