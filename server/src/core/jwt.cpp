/*
 * Issues and checks compact HS256 tokens. sign_hs256 encodes a fixed header and the claims, then
 * appends a base64url HMAC of "header.payload". verify_hs256 undoes this and checks the signature
 * before it parses any JSON.
 */
#include "core/jwt.hpp"

#include "core/crypto.hpp"

namespace talvex::jwt {

std::string sign_hs256(const Json &claims, std::string_view key) {
  // Built once, so every token carries the same header text.
  static const std::string header = crypto::base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string signing_input = header + "." + crypto::base64url_encode(claims.dump());
  return signing_input + "." + crypto::base64url_encode(crypto::hmac_sha256(key, signing_input));
}

std::optional<Json> verify_hs256(std::string_view token, std::string_view key) {
  // Tokens longer than 8192 characters are refused before any hashing.
  if (token.size() > 8192)
    return std::nullopt;
  size_t a = token.find('.');
  if (a == std::string_view::npos)
    return std::nullopt;
  size_t b = token.find('.', a + 1);
  // Requires exactly two dots, giving three segments and no more.
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos)
    return std::nullopt;
  std::string_view signing_input = token.substr(0, b);
  auto sig = crypto::base64url_decode(token.substr(b + 1));
  if (!sig || !crypto::constant_time_equal(*sig, crypto::hmac_sha256(key, signing_input)))
    return std::nullopt;
  // The signature is ours, but the header is still checked: only HS256 is ever accepted.
  auto header_text = crypto::base64url_decode(token.substr(0, a));
  auto payload_text = crypto::base64url_decode(token.substr(a + 1, b - a - 1));
  if (!header_text || !payload_text)
    return std::nullopt;
  // Parsing runs without exceptions, so malformed JSON gives a discarded value, which fails
  // is_object.
  Json header = Json::parse(*header_text, nullptr, false);
  if (!header.is_object() || header.value("alg", "") != "HS256")
    return std::nullopt;
  Json claims = Json::parse(*payload_text, nullptr, false);
  if (!claims.is_object())
    return std::nullopt;
  return claims;
}

} // namespace talvex::jwt
