/*
 * Converts advertising rows to the API's JSON, writes store pages fetched from Amazon, and
 * provides small helpers for version stamps, money amounts, request ids and account usability.
 * Every read filters by enterprise_id. account_from and profile_from map columns by index, so
 * kAccountColumns and the profile column list must keep their order. Integer ids leave as strings,
 * and stamps leave as text through version_text. save_fetched_store_pages upserts each page and
 * bumps its updated_at with the same rule as next_version, but only when a stored field really
 * changed.
 */
#include "store/ads_store.hpp"

#include <algorithm>
#include <charconv>

namespace talvex::store::ads {

// A clock that is equal or behind still yields a newer stamp. With previous 1000, now 1000 gives
// 1001, now 2000 gives 2000, and now 900 gives 1001.
std::int64_t next_version(std::int64_t previous, std::int64_t now) {
  return std::max(now, previous + 1);
}

std::string version_text(std::int64_t stamp) { return iso8601(stamp); }

// Whole amounts stay integers, so the JSON shows 12 rather than 12.0. For example, 1200 gives 12,
// 1250 gives 12.5 and -1250 gives -12.5.
Json money(std::int64_t hundredths) {
  if (hundredths % 100 == 0)
    return hundredths / 100;
  return static_cast<double>(hundredths) / 100.0;
}

Json money(const std::optional<std::int64_t> &hundredths) {
  if (!hundredths)
    return nullptr;
  return money(*hundredths);
}

// The 18-character limit keeps every accepted digit string below the int64 maximum. from_chars
// must consume the whole text, so "12a", " 12", "+5", "0" and "-5" are all rejected.
std::optional<std::int64_t> parse_local_id(std::string_view text) {
  if (text.empty() || text.size() > 18)
    return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0)
    return std::nullopt;
  return v;
}

// A missing or empty auth status counts as authorized. Any other status besides "active" makes
// even an active account unusable.
bool account_usable(bool is_active, const std::optional<std::string> &auth_status) {
  return is_active && (!auth_status || auth_status->empty() || *auth_status == "active");
}

namespace {

// The trailing space lets callers append a WHERE clause directly. The column order matches the
// indexes that account_from reads.
constexpr const char *kAccountColumns =
    "SELECT id, shop_id, account_name, platform_account_name, marketplace_id, currency_code, "
    "timezone, "
    "profile_id, is_active, auth_status, created_at, updated_at FROM ads_accounts ";

// The platform is always "amazon". Ids leave as decimal strings and both stamps as version text.
Json account_from(Statement &s) {
  Json a = Json::object();
  a["id"] = std::to_string(s.int64(0));
  a["shopId"] = std::to_string(s.int64(1));
  a["accountName"] = s.text(2);
  a["platformAccountName"] = s.text(3);
  a["platform"] = "amazon";
  a["marketplaceId"] = s.text(4);
  a["currencyCode"] = s.text(5);
  a["timezone"] = s.text(6);
  // Absent rather than null: readers take "no profile" and "no status" from a missing member.
  if (auto p = s.opt_text(7))
    a["profileId"] = *p;
  a["isActive"] = s.int64(8) != 0;
  if (auto st = s.opt_text(9))
    a["authStatus"] = *st;
  a["createdAt"] = version_text(s.int64(10));
  a["updatedAt"] = version_text(s.int64(11));
  return a;
}

// accountInfo repeats the type and marketplace columns, and validPaymentMethod is always true.
Json profile_from(Statement &s) {
  Json p = Json::object();
  p["id"] = s.text(0);
  p["accountId"] = std::to_string(s.int64(1));
  p["countryCode"] = s.text(2);
  p["marketplaceId"] = s.text(3);
  p["type"] = s.text(4);
  p["currencyCode"] = s.text(5);
  p["timezone"] = s.text(6);
  p["accountInfo"] = {{"id", s.text(7)},
                      {"type", s.text(4)},
                      {"name", s.text(8)},
                      {"marketplaceStringId", s.text(3)},
                      {"validPaymentMethod", true}};
  p["updatedAt"] = version_text(s.int64(9));
  return p;
}

} // namespace

Json list_accounts(Connection &c, std::int64_t enterprise_id) {
  Json out = Json::array();
  auto s =
      c.query(std::string(kAccountColumns) + "WHERE enterprise_id = ? ORDER BY id", enterprise_id);
  while (s.step())
    out.push_back(account_from(s));
  return out;
}

std::optional<Json> find_account(Connection &c, std::int64_t enterprise_id,
                                 std::int64_t account_id) {
  auto s = c.query(std::string(kAccountColumns) + "WHERE enterprise_id = ? AND id = ?",
                   enterprise_id, account_id);
  if (!s.step())
    return std::nullopt;
  return account_from(s);
}

std::optional<Json> list_profiles(Connection &c, std::int64_t enterprise_id,
                                  std::optional<std::int64_t> account_id) {
  constexpr const char *cols = "SELECT id, account_id, country_code, marketplace_id, type, "
                               "currency_code, timezone, account_info_id, "
                               "account_info_name, updated_at FROM ads_profiles ";
  Json out = Json::array();
  // An account outside the enterprise gives nullopt rather than an empty list. A valid account
  // with no profiles gives an empty array.
  if (account_id) {
    if (!c.scalar_int("SELECT 1 FROM ads_accounts WHERE id = ? AND enterprise_id = ?", *account_id,
                      enterprise_id))
      return std::nullopt;
    // Ordered by row_id because id here holds the text profile id.
    auto s =
        c.query(std::string(cols) + "WHERE account_id = ? AND enterprise_id = ? ORDER BY row_id",
                *account_id, enterprise_id);
    while (s.step())
      out.push_back(profile_from(s));
  } else {
    auto s = c.query(std::string(cols) + "WHERE enterprise_id = ? ORDER BY row_id", enterprise_id);
    while (s.step())
      out.push_back(profile_from(s));
  }
  return out;
}

Json list_store_pages(Connection &c, std::int64_t enterprise_id,
                      const std::optional<std::string> &profile_id,
                      std::optional<std::int64_t> account_id) {
  Json out = Json::array();
  // ?2 and ?3 are numbered so each optional value can be used twice. When the value is NULL, that
  // filter matches every row.
  auto s = c.query(
      "SELECT store_name, entity_id, brand_entity_id, store_page_id, store_page_url, "
      "store_page_name, state, "
      "profile_id, account_id, asins, updated_at FROM ads_store_pages WHERE enterprise_id = ? "
      "AND (?2 IS NULL OR profile_id = ?2) AND (?3 IS NULL OR account_id = ?3) ORDER BY id",
      enterprise_id, profile_id, account_id);
  while (s.step()) {
    Json p = Json::object();
    p["storeName"] = s.text(0);
    p["entityId"] = s.text(1);
    // brandEntityId is sent as null when missing, while the URL and page name below are left out
    // entirely.
    p["brandEntityId"] = s.opt_text(2) ? Json(*s.opt_text(2)) : Json(nullptr);
    p["storePageId"] = s.text(3);
    if (auto u = s.opt_text(4))
      p["storePageUrl"] = *u;
    if (auto n = s.opt_text(5))
      p["storePageName"] = *n;
    p["state"] = s.text(6);
    p["profileId"] = s.text(7);
    p["accountId"] = std::to_string(s.int64(8));
    // Parsing without exceptions means a malformed stored asins value becomes an empty array
    // instead of failing the whole listing.
    p["asins"] = Json::parse(s.text(9), nullptr, false);
    if (p["asins"].is_discarded())
      p["asins"] = Json::array();
    p["updatedAt"] = version_text(s.int64(10));
    out.push_back(std::move(p));
  }
  return out;
}

int save_fetched_store_pages(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                             const std::vector<domain::PlatformEntity> &pages, std::int64_t now) {
  int changed = 0;
  for (const domain::PlatformEntity &e : pages) {
    const Json &d = e.data;
    // Treats a missing member and a non-string member alike as absent. A page missing any of
    // profileId, entityId or storePageId is skipped.
    auto text = [&](const char *k) -> std::optional<std::string> {
      if (d.contains(k) && d[k].is_string())
        return d[k].get<std::string>();
      return std::nullopt;
    };
    const auto profile = text("profileId"), entity = text("entityId"), page = text("storePageId");
    if (!profile || !entity || !page)
      continue;
    // ASINs are stored as their JSON text. A missing or non-array value is stored as "[]", which
    // keeps the later IS comparison consistent.
    const std::string asins =
        d.contains("asins") && d["asins"].is_array() ? d["asins"].dump() : "[]";
    // Upserts on the four-part key. updated_at keeps its old value when the store name, URL, page
    // name, state and asins all match; IS also treats two NULLs as equal. Otherwise it becomes
    // max(now, old + 1), for example old 5000 with now 4000 gives 5001. Changes to brand_entity_id
    // or fetched_at alone do not move updated_at.
    changed +=
        c.exec("INSERT INTO ads_store_pages (enterprise_id, account_id, profile_id, entity_id, "
               "store_page_id, brand_entity_id, "
               "store_name, store_page_url, store_page_name, state, asins, fetched_at, updated_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
               "ON CONFLICT (account_id, profile_id, entity_id, store_page_id) DO UPDATE SET "
               "brand_entity_id = excluded.brand_entity_id, store_name = excluded.store_name, "
               "store_page_url = excluded.store_page_url, store_page_name = "
               "excluded.store_page_name, state = excluded.state, "
               "asins = excluded.asins, fetched_at = excluded.fetched_at, "
               "updated_at = CASE WHEN ads_store_pages.store_name IS excluded.store_name "
               "AND ads_store_pages.store_page_url IS excluded.store_page_url "
               "AND ads_store_pages.store_page_name IS excluded.store_page_name AND "
               "ads_store_pages.state IS excluded.state "
               "AND ads_store_pages.asins IS excluded.asins THEN ads_store_pages.updated_at "
               "ELSE MAX(excluded.updated_at, ads_store_pages.updated_at + 1) END",
               enterprise_id, account_id, *profile, *entity, *page, text("brandEntityId"),
               text("storeName").value_or(""), text("storePageUrl"), text("storePageName"),
               text("state").value_or("active"), asins, now, now);
  }
  // The result is the sum of exec's results over the pages that were written.
  return changed;
}

} // namespace talvex::store::ads
