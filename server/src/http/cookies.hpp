#pragma once
// Reading the Cookie request header.
#include <httplib.h>

#include <string>
#include <string_view>

namespace talvex::http {

// The value of the named cookie, or "" when the request does not carry it.
std::string cookie_value(const httplib::Request &req, std::string_view name);

} // namespace talvex::http
