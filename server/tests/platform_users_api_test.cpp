// Product access, token checks every route relies on, the release train, and the user's profile
// and avatar.
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/jwt.hpp"
#include "server_fixture.hpp"

using talvex::Json;
using namespace talvex::testing;

namespace {

TEST(Crypto, Base64urlAcceptsOneSpellingPerValue) {
  using talvex::crypto::base64url_decode;
  // Two characters carry 12 bits: one byte plus four unused bits, which are zero here, so "QQ" is
  // the one spelling of "A".
  EXPECT_EQ(base64url_decode("QQ"), "A");
  // "-" and "_" are the base64url values 62 and 63. The 24 bits 111110 111111 111110 111111
  // regroup into the bytes 0xfb 0xff 0xbf.
  EXPECT_EQ(base64url_decode("-_-_"), std::string("\xfb\xff\xbf", 3));
  EXPECT_EQ(base64url_decode(""), "");
  // Refused spellings: padding ("QQ==", "QQ="), nonzero unused bits ("QR", and the third character
  // of "QUJ"), the standard alphabet's "+" and "/", a lone character that cannot form a byte, and
  // an embedded space.
  for (const char *bad : {"QQ==", "QR", "QUJ", "+/+/", "Q", "QU I", "QQ="})
    EXPECT_FALSE(base64url_decode(bad)) << bad;
}

// Access is decided per product. The outsider is refused ads with 403 and the code
// product_forbidden but is allowed seller. An unknown product answers 404 instead of a refusal.
TEST(PlatformApi, ProductAccessFollowsTheScopes) {
  TestServer server;
  Tokens admin = server.login("demo", "admin");
  Tokens viewer = server.login("demo", "viewer");
  Tokens outsider = server.login("demo", "outsider");

  auto granted = json_of(server.get("/platform/products/ads/access", viewer.access));
  EXPECT_EQ(granted["productId"], "ads");
  EXPECT_EQ(granted["authorized"], true);
  EXPECT_EQ(server.get("/platform/products/ads/access", admin.access)->status, 200);

  auto refused = server.get("/platform/products/ads/access", outsider.access);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(json_of(refused)["code"], "product_forbidden");
  EXPECT_EQ(server.get("/platform/products/seller/access", outsider.access)->status, 200);
  EXPECT_EQ(server.get("/platform/products/unknown/access", admin.access)->status, 404);
}

// Every case goes to /notifications, which stands in for any guarded route. Bad or foreign tokens
// answer 401, while a valid token sent with another organisation's header answers 403.
TEST(PlatformApi, EveryRouteChecksTheAccessToken) {
  TestServer server;
  Tokens t = server.login("demo", "admin");
  // The test depends on the login token passing verify_hs256 with kJwtSecret. Its claims are the
  // base that the forged tokens are made from.
  auto claims = *talvex::jwt::verify_hs256(t.access, kJwtSecret);
  const int64_t now = talvex::Clock::real_now_ms() / 1000;

  Json expired = claims;
  expired["exp"] = now - 5;
  Json other_org = claims;
  // This token is signed with the correct key, so only the server's check of the session against
  // the organisation can refuse it.
  other_org["org_id"] = "999"; // a validly signed token whose session belongs elsewhere
  std::string tampered = t.access;
  // Swaps a signature character between A and B, so the signature no longer matches the header and
  // payload.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  // Other spellings of the same signature bytes: padded, and with the unused trailing bits set.
  const std::string sig = t.access.substr(t.access.rfind('.') + 1);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string loose_bits = t.access;
  // An HS256 signature is 32 bytes, which is 256 bits, but 43 characters carry 258 bits. The last
  // character's two low bits are therefore unused and zero in a canonical encoding. OR-ing its
  // alphabet index with 1 changes the text but not the decoded bytes.
  loose_bits.back() = alphabet[alphabet.find(loose_bits.back()) | 1];
  ASSERT_EQ(sig.size(), 43u); // 32 bytes: the last character carries two unused bits
  // The header declares no algorithm, the claims are the real ones, and the signature after the
  // final dot is empty.
  std::string alg_none = talvex::crypto::base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." +
                         talvex::crypto::base64url_encode(claims.dump()) + ".";

  struct Case {
    std::string name;
    httplib::Headers headers;
    int status;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"no token", {}, 401, "unauthorized"},
      {"expired",
       {{"Authorization", "Bearer " + talvex::jwt::sign_hs256(expired, kJwtSecret)}},
       401,
       "invalid_token"},
      {"tampered", {{"Authorization", "Bearer " + tampered}}, 401, "invalid_token"},
      {"alg none", {{"Authorization", "Bearer " + alg_none}}, 401, "invalid_token"},
      {"padded signature", {{"Authorization", "Bearer " + t.access + "="}}, 401, "invalid_token"},
      {"signature with unused bits set",
       {{"Authorization", "Bearer " + loose_bits}},
       401,
       "invalid_token"},
      {"other key",
       {{"Authorization", "Bearer " + talvex::jwt::sign_hs256(claims, std::string(40, 'k'))}},
       401,
       "invalid_token"},
      {"session elsewhere",
       {{"Authorization", "Bearer " + talvex::jwt::sign_hs256(other_org, kJwtSecret)}},
       401,
       "invalid_token"},
      {"not bearer", {{"Authorization", "Basic " + t.access}}, 401, "unauthorized"},
      {"another organisation's header",
       {{"Authorization", "Bearer " + t.access}, {"X-Enterprise-Id", "2"}},
       403,
       "org_mismatch"},
      {"own organisation's header",
       {{"Authorization", "Bearer " + t.access}, {"X-Enterprise-Id", t.org}},
       200,
       ""},
  };
  // The JSON code is compared only where the case names one. Every 401 must also carry the header
  // WWW-Authenticate: Bearer. A scheme other than Bearer counts as no token (unauthorized), not as
  // a bad token.
  for (const auto &c : cases) {
    auto r = server.get("/notifications", "", c.headers);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name;
    if (!c.code.empty())
      EXPECT_EQ(json_of(r)["code"], c.code) << c.name;
    if (c.status == 401)
      EXPECT_EQ(r->get_header_value("WWW-Authenticate"), "Bearer") << c.name;
  }
}

// The stable channel must list a non-service ads component whose version is the compiled
// TALVEX_VERSION. The beta channel has no train and answers 404.
TEST(PlatformApi, ReleaseTrainNamesThisBuildAndCanBeReplaced) {
  TestServer server;
  Tokens t = server.login("demo", "viewer");
  Json train = json_of(server.get("/platform/release-train/current?channel=stable", t.access));
  ASSERT_TRUE(train["components"].is_array());
  bool found = false;
  for (const auto &c : train["components"])
    if (c["component"] == "ads" && c["componentType"] != "service") {
      found = true;
      EXPECT_EQ(c["version"], TALVEX_VERSION);
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(server.get("/platform/release-train/current?channel=beta", t.access)->status, 404);

  // The test-only hook replaces the whole train. Afterwards exactly the one component sent is
  // listed, so nothing from the earlier train is merged in.
  auto put = server.put("/test-hooks/release-train", {{"train", "2026.05"},
                                                      {"components",
                                                       {{{"component", "ads"},
                                                         {"componentType", "desktop"},
                                                         {"version", "9.0.0"},
                                                         {"minVersion", "8.0.0"},
                                                         {"enforcement", "forced"}}}}});
  ASSERT_EQ(put->status, 200) << put->body;
  // No channel is given here, and the answer is the train that was just stored.
  Json now = json_of(server.get("/platform/release-train/current", t.access));
  EXPECT_EQ(now["train"], "2026.05");
  ASSERT_EQ(now["components"].size(), 1u);
  EXPECT_EQ(now["components"][0]["minVersion"], "8.0.0");
  EXPECT_EQ(now["components"][0]["enforcement"], "forced");
}

// Returns size bytes that start with the 8-byte PNG signature and are padded with 0x42. A size
// below 8 cuts the signature short.
std::string png_bytes(size_t size) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  s.resize(size, '\x42');
  return s;
}

TEST(UsersApi, ProfileAndAvatar) {
  TestServer server;
  Tokens t = server.login("demo", "admin");
  Json me = json_of(server.get("/users/me", t.access));
  EXPECT_EQ(me["username"], "admin");
  EXPECT_EQ(me["displayName"], "Demo Admin");
  EXPECT_EQ(me["email"], "admin@demo.example");
  EXPECT_TRUE(me["avatarUrl"].is_null());

  // Preset: an http(s) image address only.
  std::string preset = "https://avatars.example/9.x/notionists/png?seed=Sara";
  // A valid preset is stored as given and echoed both by the post and by /users/me.
  auto saved = server.post("/users/me/avatar/preset", {{"presetUrl", preset}}, t.access);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(json_of(saved)["avatarUrl"], preset);
  EXPECT_EQ(json_of(server.get("/users/me", t.access))["avatarUrl"], preset);
  // Each of these is refused with 400: schemes other than http(s), a host containing a space,
  // credentials inside the address, and an empty value.
  for (std::string bad : {"javascript:alert(1)", "data:image/png;base64,AAAA",
                          "https://a b.example/x.png", "https://user:pw@evil.example/x.png", ""})
    EXPECT_EQ(server.post("/users/me/avatar/preset", {{"presetUrl", bad}}, t.access)->status, 400)
        << bad;

  // Upload: PNG or JPEG by content, at most 2 MiB, served back from the server.
  auto cli = server.client();
  httplib::Headers auth = {{"Authorization", "Bearer " + t.access}};
  // Sends the content as the multipart field "file" with the declared type. The filename is always
  // avatar.png, so only the content and the type vary between calls.
  auto upload = [&](const std::string &content, const std::string &type) {
    return cli.Post("/api/v1/users/me/avatar", auth,
                    httplib::MultipartFormDataItems{{"file", content, "avatar.png", type}});
  };
  const std::string image = png_bytes(4096);
  auto up = upload(image, "image/png");
  ASSERT_EQ(up->status, 200) << up->body;
  std::string url = json_of(up)["avatarUrl"];
  std::string prefix = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/v1/avatars/";
  // rfind(prefix, 0) == 0 checks that the address starts with this server's own avatar path.
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  // The scheme and host are cut off so the path is requested from the same client, with no
  // Authorization header.
  auto served = cli.Get(url.substr(url.find("/api/v1")).c_str()); // no token: an <img> has none
  ASSERT_EQ(served->status, 200);
  EXPECT_EQ(served->body, image);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
  // nosniff tells browsers to keep the declared image type instead of guessing from the bytes.
  EXPECT_EQ(served->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(json_of(server.get("/users/me", t.access))["avatarUrl"], url);

  struct Bad {
    std::string content, type;
    int status;
  };
  // The type is judged by content. GIF and SVG bytes are refused with 415, and PNG bytes labelled
  // image/jpeg also get 415. Empty content gets 400. The limit is 2 MiB, which is 2097152 bytes,
  // so one byte more gets 413.
  const std::vector<Bad> refusals = {
      {"GIF89a" + std::string(100, 'x'), "image/gif", 415},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", "image/png", 415},
      {png_bytes(100), "image/jpeg", 415},
      {"", "image/png", 400},
      {png_bytes(2 * 1024 * 1024 + 1), "image/png", 413},
      {png_bytes(3 * 1024 * 1024), "image/png", 413},
  };
  for (const auto &b : refusals)
    EXPECT_EQ(upload(b.content, b.type)->status, b.status) << b.type << " " << b.content.size();
  // A correct image sent under a field other than "file" is refused with 400.
  EXPECT_EQ(cli.Post("/api/v1/users/me/avatar", auth,
                     httplib::MultipartFormDataItems{{"picture", image, "a.png", "image/png"}})
                ->status,
            400);
  // A refused upload changed nothing.
  EXPECT_EQ(json_of(server.get("/users/me", t.access))["avatarUrl"], url);
  // A well-formed id that names no stored avatar answers 404.
  EXPECT_EQ(cli.Get("/api/v1/avatars/0123456789abcdef0123456789abcdef")->status, 404);
}

} // namespace
