#pragma once
// One line per request on standard error. Secrets never reach it: query parameters that carry
// tokens or tickets are replaced by "[redacted]", and no header is written.
#include <string>
#include <string_view>

namespace talvex::http {

// The target with the values of secret-bearing query parameters redacted.
std::string redact_target(std::string_view target);
void log_request(std::string_view method, std::string_view target, int status, double ms,
                 std::string_view remote);

} // namespace talvex::http
