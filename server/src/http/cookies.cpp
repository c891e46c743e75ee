/*
 * Scans the Cookie header's ";"-separated pairs, dropping leading spaces, and returns the value of
 * the first pair whose name matches exactly.
 */
#include "http/cookies.hpp"

namespace talvex::http {

std::string cookie_value(const httplib::Request &req, std::string_view name) {
  std::string all = req.get_header_value("Cookie");
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(';', pos);
    if (end == std::string::npos)
      end = all.size();
    std::string part = all.substr(pos, end - pos);
    while (!part.empty() && part.front() == ' ')
      part.erase(part.begin());
    // The '=' test keeps "sidx=1" from matching a lookup of "sid".
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 &&
        part[name.size()] == '=')
      return part.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}

} // namespace talvex::http
