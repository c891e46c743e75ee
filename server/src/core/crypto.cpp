/*
 * Thin wrappers over OpenSSL plus hand-written hex and base64url codecs, used to make and check
 * the server's secrets. Random bytes feed salts and hex tokens. hash_password writes a
 * "$"-separated record that holds the salt and the PBKDF2 output in base64url, and verify_password
 * splits that record, decodes it and recomputes the hash. Failing OpenSSL calls throw
 * std::runtime_error, while malformed input to the decoder and the verifier yields nothing or
 * false.
 */
#include "core/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace talvex::crypto {

std::string random_bytes(size_t n) {
  std::string out(n, '\0');
  // A request for zero bytes skips OpenSSL and returns an empty string; any other size is narrowed
  // to int for RAND_bytes.
  if (n && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("random generator failed");
  return out;
}

std::string to_hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // The high nibble comes first, so the byte 0xab becomes "ab" and the output is twice the input
    // length.
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string random_hex(size_t n) { return to_hex(random_bytes(n)); }

std::string sha256_hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), md);
  return to_hex(std::string_view(reinterpret_cast<char *>(md), sizeof md));
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char *>(data.data()), data.size(), md, &len))
    throw std::runtime_error("hmac failed");
  // Returns the raw digest, 32 bytes for SHA-256, not hex; callers encode it themselves.
  return std::string(reinterpret_cast<char *>(md), len);
}

std::string base64url_encode(std::string_view data) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
    out.push_back(table[(v >> 18) & 63]);
    out.push_back(table[(v >> 12) & 63]);
    out.push_back(table[(v >> 6) & 63]);
    out.push_back(table[v & 63]);
  }
  // One leftover byte yields 2 characters and two leftover bytes yield 3, with no '=' padding. For
  // example, "hi" (0x68 0x69) encodes as "aGk", and empty input yields an empty string.
  if (i + 1 == data.size()) {
    uint32_t v = uint8_t(data[i]) << 16;
    out.push_back(table[(v >> 18) & 63]);
    out.push_back(table[(v >> 12) & 63]);
  } else if (i + 2 == data.size()) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
    out.push_back(table[(v >> 18) & 63]);
    out.push_back(table[(v >> 12) & 63]);
    out.push_back(table[(v >> 6) & 63]);
  }
  return out;
}

// Strict: only the URL alphabet, no padding, and zero unused trailing bits, so every byte string
// has exactly one accepted spelling (a signature cannot be re-spelt and still match).
std::optional<std::string> base64url_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z')
      return c - 'A';
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 26;
    if (c >= '0' && c <= '9')
      return c - '0' + 52;
    if (c == '-')
      return 62;
    if (c == '_')
      return 63;
    return -1;
  };
  // A length of 4k+1 leaves 6 bits, too few for a byte, so the encoder never produces it.
  if (text.size() % 4 == 1)
    return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0)
      return std::nullopt;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    // Each character adds 6 bits; once 8 are pending, the top 8 of them form the next byte, and
    // older bits shifted out of acc are no longer needed.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // Bits left after the last byte (2 for a 3-character tail, 4 for a 2-character tail) must be
  // zero, which gives each byte string a single spelling.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return std::nullopt;
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Only the contents are compared in constant time; a length mismatch returns at once.
  if (a.size() != b.size())
    return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char *>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out,
                        out) != 1)
    throw std::runtime_error("pbkdf2 failed");
  return std::string(reinterpret_cast<char *>(out), sizeof out);
}
} // namespace

std::string hash_password(std::string_view password, int iterations) {
  // Counts below 1 are raised to 1, so PBKDF2 always gets a positive count.
  if (iterations < 1)
    iterations = 1;
  std::string salt = random_bytes(16);
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + base64url_encode(salt) + "$" +
         base64url_encode(pbkdf2(password, salt, iterations));
}

bool verify_password(std::string_view password, std::string_view stored) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Splits on every '$' and keeps empty fields, so "a$$b" gives three parts, and a record with an
  // extra '$' fails the count of 4.
  while (true) {
    size_t pos = stored.find('$', start);
    parts.push_back(stored.substr(start, pos == std::string_view::npos ? pos : pos - start));
    if (pos == std::string_view::npos)
      break;
    start = pos + 1;
  }
  if (parts.size() != 4 || parts[0] != "pbkdf2-sha256")
    return false;
  int iterations = 0;
  for (char c : parts[1]) {
    // Only decimal digits are read. The cap checked before multiplying keeps the value under
    // 1000000010, inside int, and an empty field leaves 0, which is rejected below.
    if (c < '0' || c > '9' || iterations > 100000000)
      return false;
    iterations = iterations * 10 + (c - '0');
  }
  auto salt = base64url_decode(parts[2]);
  auto expected = base64url_decode(parts[3]);
  if (iterations < 1 || !salt || !expected)
    return false;
  // A stored hash whose length is not 32 bytes compares false.
  return constant_time_equal(pbkdf2(password, *salt, iterations), *expected);
}

} // namespace talvex::crypto
