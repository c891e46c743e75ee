// Platform checks: product access (the UI's gate) and the release train (its update indicator).
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/database.hpp"
#include "store/release_train.hpp"

namespace talvex::api {

using http::ApiError;
using http::Ctx;
using http::Reply;

namespace {

// Products of the family. Access to one needs "platform:admin" or "launcher:<id>:read".
const std::vector<std::string> kProducts = {"ads", "seller", "launcher"};

// An unknown product is a 404 before any scope check, so no 403 is given for a product that does
// not exist.
Reply product_access(Ctx &c) {
  const std::string id = c.param("id");
  if (std::find(kProducts.begin(), kProducts.end(), id) == kProducts.end())
    throw ApiError(404, "unknown_product", "unknown product");
  const auto &who = c.auth();
  const std::string scope = "launcher:" + id + ":read";
  // platform:admin grants every product; otherwise the caller needs that product's own launcher
  // read scope.
  if (!who.has("platform:admin") && !who.has(scope))
    throw ApiError(403, "product_forbidden", "当前账号未获授权使用此应用，请联系管理员单独授权。",
                   {{"productId", id}, {"authorized", false}});
  // The granted answer mirrors the refusal's fields with authorized set to true, and adds the
  // caller's organization.
  return Json{{"productId", id}, {"authorized", true}, {"orgId", who.org()}};
}

Reply release_train(Ctx &c) {
  // An absent or empty channel both mean "stable". The 32-character cap matches the one on the
  // write hook.
  std::string channel = c.query("channel").value_or("stable");
  if (channel.empty())
    channel = "stable";
  if (channel.size() > 32)
    throw ApiError(400, "invalid_field", "channel is too long");
  Json train =
      c.services.db.read(
      [&](store::Connection &conn) { return store::read_release_train(conn, channel); });
  // The store returns JSON null when the channel has no train, which becomes a 404.
  if (train.is_null())
    throw ApiError(404, "not_found", "no release train on channel " + channel);
  return train;
}

// PUT /test-hooks/release-train {channel?, train, components: [{component, componentType,
// version, minVersion?, enforcement?, notes?}]} replaces the channel's train.
Reply put_release_train(Ctx &c) {
  const Json &b = c.body();
  std::string channel = http::field::opt_string(b, "channel", 32).value_or("stable");
  std::string train = http::field::string(b, "train", 64);
  // The check rejects a missing or non-array field and more than 50 entries before any row is
  // built.
  if (!b.contains("components") || !b["components"].is_array() || b["components"].size() > 50)
    throw ApiError(400, "invalid_field", "components must be an array of at most 50 entries");
  std::vector<store::ReleaseComponent> rows;
  for (const auto &comp : b["components"]) {
    if (!comp.is_object())
      throw ApiError(400, "invalid_field", "components[] must be objects");
    // The braces fill ReleaseComponent by position: enforcement, which defaults to "optional",
    // comes before minVersion and notes, unlike the request's field order.
    rows.push_back({http::field::string(comp, "component", 64),
                    http::field::string(comp, "componentType", 32),
                    http::field::string(comp, "version", 64),
                    http::field::opt_string(comp, "enforcement", 32).value_or("optional"),
                    http::field::opt_string(comp, "minVersion", 64),
                    http::field::opt_string(comp, "notes", 1000)});
  }
  // Replacing and re-reading in one write returns exactly what was stored, including the time
  // stamped here.
  return c.services.db.write([&](store::Connection &conn) {
    store::replace_release_train(conn, channel, train, rows, store::now_ms());
    return store::read_release_train(conn, channel);
  });
}

void register_platform_routes(http::Router &r, http::Services &s) {
  r.get("/platform/products/{id}/access", {}, product_access);
  r.get("/platform/release-train/current", {}, release_train);
  // Registered only when test hooks are enabled, and then without authentication.
  if (s.settings.test_hooks)
    r.put("/test-hooks/release-train", {.auth = http::AuthMode::None}, put_release_train);
}

// The stable train names this build, so an up-to-date program shows no upgrade prompt.
http::FamilyState start_platform(http::Services &s) {
  const std::string version = TALVEX_VERSION;
  s.db.write([&](store::Connection &c) {
    // Two optional components, desktop and service, both at this build's version, with no minimum
    // version and no notes.
    store::ensure_release_train(c, "stable", "stable-" + version,
                                {{"ads", "desktop", version, "optional", {}, {}},
                                 {"ads", "service", version, "optional", {}, {}}},
                                store::now_ms());
  });
  return {};
}

} // namespace

TALVEX_FAMILY(platform, .order = 1, .routes = register_platform_routes, .start = start_platform);

} // namespace talvex::api
