// Platform checks: product access (the UI's gate) and the release train (its update indicator).
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "store/database.hpp"

namespace talvex::api {

using http::ApiError;
using http::Ctx;
using http::Reply;

namespace {

// Products of the family. Access to one needs "platform:admin" or "launcher:<id>:read".
const std::vector<std::string> kProducts = {"ads", "seller", "launcher"};

Reply product_access(Ctx &c) {
  const std::string id = c.param("id");
  if (std::find(kProducts.begin(), kProducts.end(), id) == kProducts.end())
    throw ApiError(404, "unknown_product", "unknown product");
  const auto &who = c.auth();
  const std::string scope = "launcher:" + id + ":read";
  if (!who.has("platform:admin") && !who.has(scope))
    throw ApiError(403, "product_forbidden", "当前账号未获授权使用此应用，请联系管理员单独授权。",
                   {{"productId", id}, {"authorized", false}});
  return Json{{"productId", id}, {"authorized", true}, {"orgId", who.org()}};
}

Json read_train(store::Connection &c, const std::string &channel) {
  auto t = c.query("SELECT train, published_at FROM release_trains WHERE channel = ?", channel);
  if (!t.step())
    return nullptr;
  Json out = {
      {"channel", channel}, {"train", t.text(0)}, {"publishedAt", store::iso8601(t.int64(1))}};
  Json components = Json::array();
  auto s = c.query("SELECT component, component_type, version, min_version, enforcement, notes "
                   "FROM release_components WHERE channel = ? ORDER BY position, component",
                   channel);
  while (s.step()) {
    Json comp = {{"component", s.text(0)},
                 {"componentType", s.text(1)},
                 {"version", s.text(2)},
                 {"enforcement", s.text(4)}};
    if (auto m = s.opt_text(3))
      comp["minVersion"] = *m;
    if (auto n = s.opt_text(5))
      comp["notes"] = *n;
    components.push_back(comp);
  }
  out["components"] = components;
  return out;
}

Reply release_train(Ctx &c) {
  std::string channel = c.query("channel").value_or("stable");
  if (channel.empty())
    channel = "stable";
  if (channel.size() > 32)
    throw ApiError(400, "invalid_field", "channel is too long");
  Json train =
      c.services.db.read([&](store::Connection &conn) { return read_train(conn, channel); });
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
  if (!b.contains("components") || !b["components"].is_array() || b["components"].size() > 50)
    throw ApiError(400, "invalid_field", "components must be an array of at most 50 entries");
  struct Row {
    std::string component, type, version, enforcement;
    std::optional<std::string> min_version, notes;
  };
  std::vector<Row> rows;
  for (const auto &comp : b["components"]) {
    if (!comp.is_object())
      throw ApiError(400, "invalid_field", "components[] must be objects");
    Row r{http::field::string(comp, "component", 64),
          http::field::string(comp, "componentType", 32),
          http::field::string(comp, "version", 64),
          http::field::opt_string(comp, "enforcement", 32).value_or("optional"),
          http::field::opt_string(comp, "minVersion", 64),
          http::field::opt_string(comp, "notes", 1000)};
    rows.push_back(std::move(r));
  }
  Json out = c.services.db.write([&](store::Connection &conn) {
    conn.exec("DELETE FROM release_trains WHERE channel = ?", channel);
    conn.exec("INSERT INTO release_trains (channel, train, published_at) VALUES (?, ?, ?)", channel,
              train, store::now_ms());
    int pos = 0;
    for (const auto &r : rows)
      conn.exec(
          "INSERT OR REPLACE INTO release_components (channel, component, component_type, "
          "version, min_version, enforcement, notes, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          channel, r.component, r.type, r.version, r.min_version, r.enforcement, r.notes, pos++);
    return read_train(conn, channel);
  });
  return out;
}

void register_platform_routes(http::Router &r, http::Services &s) {
  r.get("/platform/products/{id}/access", {}, product_access);
  r.get("/platform/release-train/current", {}, release_train);
  if (s.settings.test_hooks)
    r.put("/test-hooks/release-train", {.auth = http::AuthMode::None}, put_release_train);
}

// The stable train names this build, so an up-to-date program shows no upgrade prompt.
void start_platform(http::Services &s) {
  s.db.write([](store::Connection &c) {
    if (c.scalar_int("SELECT 1 FROM release_trains WHERE channel = 'stable'"))
      return;
    c.exec("INSERT INTO release_trains (channel, train, published_at) VALUES ('stable', ?, ?)",
           std::string("stable-") + TALVEX_VERSION, store::now_ms());
    c.exec("INSERT INTO release_components (channel, component, component_type, version, "
           "enforcement, position) VALUES ('stable', 'ads', 'desktop', ?, 'optional', 0)",
           TALVEX_VERSION);
    c.exec("INSERT INTO release_components (channel, component, component_type, version, "
           "enforcement, position) VALUES ('stable', 'ads', 'service', ?, 'optional', 1)",
           TALVEX_VERSION);
  });
}

} // namespace

TALVEX_FAMILY(platform, .order = 1, .routes = register_platform_routes, .start = start_platform);

} // namespace talvex::api
