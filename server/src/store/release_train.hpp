#pragma once
// SQL of the release train per channel: what the update indicator compares the program with.
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store {

struct ReleaseComponent {
  std::string component, type, version, enforcement;
  std::optional<std::string> min_version, notes;
};

// {channel, train, publishedAt, components: [...]}, or null when the channel has no train.
Json read_release_train(Connection &c, const std::string &channel);
// Replaces the channel's train.
void replace_release_train(Connection &c, const std::string &channel, const std::string &train,
                           const std::vector<ReleaseComponent> &components, int64_t now);
// Creates the train only when the channel has none.
void ensure_release_train(Connection &c, const std::string &channel, const std::string &train,
                          const std::vector<ReleaseComponent> &components, int64_t now);

} // namespace talvex::store
