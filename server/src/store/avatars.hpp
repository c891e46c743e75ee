#pragma once
// SQL of uploaded avatar images and of the avatar address a user shows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace talvex::store {

struct AvatarImage {
  std::string content_type;
  std::vector<unsigned char> data;
};

// Points the user's avatar at an outside image; drops an uploaded one.
void set_preset_avatar(Connection &c, int64_t user_id, const std::string &url);
// Keeps the uploaded image under `id` and points the user's avatar at `url`.
void save_uploaded_avatar(Connection &c, int64_t user_id, const std::string &id,
                          const std::string &content_type, const std::string &data,
                          const std::string &url);
std::optional<AvatarImage> find_avatar(Connection &c, const std::string &id);

} // namespace talvex::store
