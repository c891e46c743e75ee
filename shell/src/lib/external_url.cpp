#include "external_url.hpp"

#include <regex>

namespace talvex {

bool external_url_allowed(std::string_view url) {
  // std::regex recurses per character; a huge address would exhaust the stack before it fails
  // to match, so anything longer than any real link is refused up front.
  if (url.size() > kExternalUrlMaxLength)
    return false;
  static const std::regex allow(std::string(kExternalUrlAllowList), std::regex::ECMAScript);
  return std::regex_match(url.begin(), url.end(), allow);
}

Result<std::string> check_external_url(std::string_view url) {
  if (url.empty())
    return Error{"url not allowed: empty address"};
  if (!external_url_allowed(url))
    return Error{"url not allowed: " + std::string(url)};
  return std::string(url);
}

} // namespace talvex
