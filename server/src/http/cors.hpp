#pragma once
// Cross-origin access for the UI origins, with credentials. An allowed origin gets the CORS
// headers (and its preflight an answer); a refused origin gets none. State-changing requests from
// a foreign origin are refused outright, so a page elsewhere cannot act with the user's cookies.
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace talvex::http {

class Cors {
public:
  explicit Cors(std::vector<std::string> allowed) : allowed_(std::move(allowed)) {}
  enum class Verdict { Continue, Answered, Refused };
  Verdict apply(const httplib::Request &req, httplib::Response &res) const;
  bool allowed(const std::string &origin) const;

private:
  std::vector<std::string> allowed_;
};

} // namespace talvex::http
