#pragma once
// The few cryptographic routines the server needs, all from OpenSSL: random values, SHA-256,
// HMAC-SHA256, base64url, constant-time comparison and PBKDF2 password hashes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvex::crypto {

std::string random_bytes(size_t n);
// Lower-case hex of n random bytes (2n characters).
std::string random_hex(size_t n);
std::string to_hex(std::string_view bytes);
// Lower-case hex SHA-256; used to store secrets (refresh tokens, tickets) by digest only.
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
std::string base64url_encode(std::string_view data);
std::optional<std::string> base64url_decode(std::string_view text);
bool constant_time_equal(std::string_view a, std::string_view b);

// "pbkdf2-sha256$<iterations>$<salt b64url>$<hash b64url>", a fresh 16-byte salt per call.
std::string hash_password(std::string_view password, int iterations);
// Verifies against a stored hash in the format above (any iteration count).
bool verify_password(std::string_view password, std::string_view stored);

} // namespace talvex::crypto
