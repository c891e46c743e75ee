#pragma once
// What an uploaded file really is, read from its first bytes, and the placement checks an asset
// must pass before ads may use it. The declared content type is never trusted on its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::sim::media {

struct Probe {
  std::string format; // "png", "jpeg", "mp4" (ISO media, also QuickTime), or "" when unknown
  std::optional<int> width, height;
};

// Reads the header of a file's first bytes (at most the first 64 KiB are looked at).
Probe probe(std::string_view head);

struct CheckOutcome {
  std::vector<std::string> approved_programs;
  std::vector<std::string> failed_programs;
  std::optional<int> width, height;
};

// Checks a file against the programs its usage (`sub_type`) serves. A file whose content is not
// of its declared type (`content_type`) fails every program.
CheckOutcome check(const Probe &p, const std::string &content_type, const std::string &sub_type);

} // namespace talvex::sim::media
