#pragma once
// HS256 JSON Web Tokens: the access tokens of the server.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace talvex::jwt {

std::string sign_hs256(const Json &claims, std::string_view key);
// The claims when the token is well formed, its header names HS256 and the signature matches;
// expiry is the caller's check.
std::optional<Json> verify_hs256(std::string_view token, std::string_view key);

} // namespace talvex::jwt
