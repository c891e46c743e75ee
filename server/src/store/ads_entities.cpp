/*
 * Reads and writes the four ad entity kinds (ad groups, keywords, product targets and product ads)
 * through a per-kind `Shape` that maps each kind onto one shared column layout. `select` builds
 * the read SQL from only the filters given and binds them in order. `row_of` turns a result row
 * into a `Row` that carries both typed fields and the JSON record the UI sees. The parent lookups
 * supply the campaign and ad group context that `insert` copies into new rows. `update` stamps a
 * new version derived from the previous one.
 */
#include "store/ads_entities.hpp"

#include <variant>

#include <stdexcept>

#include "store/ads_store.hpp"

namespace talvex::store::entities {

using ads::money;
using ads::version_text;

// ProductAd falls out of the switch to the trailing return, so any value outside the four named
// cases also maps to "productAd".
const char *platform_kind(Kind k) {
  switch (k) {
  case Kind::AdGroup:
    return "adGroup";
  case Kind::Keyword:
    return "keyword";
  case Kind::Target:
    return "productTarget";
  case Kind::ProductAd:
    break;
  }
  return "productAd";
}

namespace {

// Every list and single-row read selects the same leading columns, then the kind's own:
//   0 id, 1 platform_id, 2 account_id, 3 campaign_id, 4 ad_group_id, 5 state, 6 updated_at,
//   7 campaign_type, 8 level, 9 is_negative, 10.. the kind's fields.
// The WHERE clause names only the filters given, so SQLite can use the index of the narrowest one
// (a `? IS NULL OR column = ?` term hides every index and scans the whole table in id order).
struct Shape {
  const char *head;            // SELECT … FROM … JOIN ads_campaigns c
  const char *alias;           // the kind's own table
  const char *ad_group_column; // its ad group column
  bool has_match_type;         // keywords only
  bool has_negative;           // keywords and targets; the others are never negative
};

// An ad group fills column 4 with its own id and uses `g.id` as its ad group column, so an ad
// group filter matches the group itself. Level and negativity are constants, because ad groups
// have neither.
constexpr Shape kAdGroups{R"sql(
SELECT g.id, g.platform_id, g.account_id, g.campaign_id, g.id, g.state, g.updated_at,
       c.campaign_type, 'adGroup', 0, g.name, g.default_bid
FROM ads_ad_groups g JOIN ads_campaigns c ON c.id = g.campaign_id)sql",
                          "g", "g.id", false, false};

// Keyword-specific columns are 10 keyword_text, 11 match_type and 12 bid; only this shape sets
// `has_match_type`.
constexpr Shape kKeywords{R"sql(
SELECT k.id, k.platform_id, k.account_id, k.campaign_id, k.ad_group_id, k.state, k.updated_at,
       c.campaign_type, k.level, k.is_negative, k.keyword_text, k.match_type, k.bid
FROM ads_keywords k JOIN ads_campaigns c ON c.id = k.campaign_id)sql",
                          "k", "k.ad_group_id", true, true};

// Targets add a fourteenth column, 13 expression, which holds JSON text that `row_of` parses only
// when it is not NULL.
constexpr Shape kTargets{R"sql(
SELECT t.id, t.platform_id, t.account_id, t.campaign_id, t.ad_group_id, t.state, t.updated_at,
       c.campaign_type, t.level, t.is_negative, t.target_kind, t.target_value, t.bid, t.expression
FROM ads_product_targets t JOIN ads_campaigns c ON c.id = t.campaign_id)sql",
                         "t", "t.ad_group_id", false, true};

// Product ads take constant level and negativity like ad groups; their own columns are 10 asin and
// 11 sku.
constexpr Shape kProductAds{R"sql(
SELECT a.id, a.platform_id, a.account_id, a.campaign_id, a.ad_group_id, a.state, a.updated_at,
       c.campaign_type, 'adGroup', 0, a.asin, a.sku
FROM ads_product_ads a JOIN ads_campaigns c ON c.id = a.campaign_id)sql",
                            "a", "a.ad_group_id", false, false};

// Like `platform_kind`, this maps any value outside the first three cases to the product ad shape.
const Shape &shape_of(Kind k) {
  switch (k) {
  case Kind::AdGroup:
    return kAdGroups;
  case Kind::Keyword:
    return kKeywords;
  case Kind::Target:
    return kTargets;
  case Kind::ProductAd:
    break;
  }
  return kProductAds;
}

// A NULL bid stays JSON null, so "no bid" is never shown as money(0).
Json opt_money(const Statement &s, int col) {
  return s.is_null(col) ? Json(nullptr) : money(s.int64(col));
}
Json opt_id(const Statement &s, int col) {
  return s.is_null(col) ? Json(nullptr) : Json(std::to_string(s.int64(col)));
}

// Columns 0 to 9 go straight into the typed fields; columns from 10 on are read per kind into the
// JSON record only. Ids are rendered as decimal strings, and `updatedAt` is the same version text
// stored in `r.version`.
Row row_of(const Statement &s, Kind kind) {
  Row r;
  r.id = s.int64(0);
  r.platform_id = s.text(1);
  r.account_id = s.int64(2);
  r.campaign_id = s.int64(3);
  r.ad_group_id = s.opt_int64(4);
  r.state = s.text(5);
  r.version = version_text(s.int64(6));
  r.campaign_type = s.text(7);
  r.level = s.text(8);
  r.negative = s.int64(9) != 0;
  Json j = {{"id", std::to_string(r.id)},
            {"state", r.state},
            {"campaignId", std::to_string(r.campaign_id)},
            {"campaignType", r.campaign_type},
            {"adAccountId", std::to_string(r.account_id)},
            {"updatedAt", r.version}};
  switch (kind) {
  case Kind::AdGroup:
    j["name"] = s.text(10);
    j["amazonAdGroupId"] = r.platform_id;
    j["defaultBid"] = opt_money(s, 11);
    // Ad groups send their state under both `state` and `status`.
    j["status"] = r.state;
    break;
  case Kind::Keyword:
    j["amazonKeywordId"] = r.platform_id;
    j["adGroupId"] = opt_id(s, 4);
    j["keywordText"] = s.text(10);
    j["matchType"] = s.text(11);
    j["bid"] = opt_money(s, 12);
    j["level"] = r.level;
    j["isNegative"] = r.negative;
    break;
  case Kind::Target:
    j["amazonTargetId"] = r.platform_id;
    j["adGroupId"] = opt_id(s, 4);
    j["targetKind"] = s.text(10);
    j["targetValue"] = s.text(11);
    j["bid"] = opt_money(s, 12);
    j["level"] = r.level;
    j["isNegative"] = r.negative;
    // Parsed without throwing, so malformed stored text does not abort the whole list.
    if (!s.is_null(13))
      j["expression"] = Json::parse(s.text(13), nullptr, false);
    break;
  case Kind::ProductAd:
    j["amazonAdId"] = r.platform_id;
    j["adGroupId"] = opt_id(s, 4);
    j["asin"] = s.text(10);
    j["sku"] = s.text(11);
    break;
  }
  r.record = std::move(j);
  return r;
}

// Each given filter appends "AND column = ?" and pushes its value, so placeholders and `args` stay
// in step. For example, keywords filtered by account 5 and state "paused" give "WHERE
// k.enterprise_id = ? AND k.account_id = ? AND k.state = ?" with args {enterprise, 5, "paused"}.
// Values are bound only after the statement has been prepared from the finished SQL.
Statement select(Connection &c, Kind kind, const Filter &f, std::optional<std::int64_t> id) {
  const Shape &shape = shape_of(kind);
  const std::string a = shape.alias;
  std::string sql = std::string(shape.head) + "\nWHERE " + a + ".enterprise_id = ?";
  std::vector<std::variant<std::int64_t, std::string>> args{f.enterprise_id};
  auto where = [&](const std::string &column, const auto &value) {
    if (!value)
      return;
    sql += " AND " + column + " = ?";
    args.emplace_back(*value);
  };
  where(a + ".id", id);
  where(a + ".account_id", f.account_id);
  where(a + ".campaign_id", f.campaign_id);
  where(shape.ad_group_column, f.ad_group_id);
  where("c.campaign_type", f.campaign_type);
  where(a + ".state", f.state);
  // A match type filter on a kind without match types adds "AND 0", so it returns no rows instead
  // of being silently ignored.
  if (f.match_type) {
    if (shape.has_match_type)
      where(a + ".match_type", f.match_type);
    else
      sql += " AND 0"; // only keywords have a match type
  }
  // For kinds that are never negative, asking for negative = false matches every row and adds
  // nothing, while asking for true adds "AND 0".
  if (f.negative) {
    if (shape.has_negative)
      where(a + ".is_negative", std::optional<std::int64_t>(*f.negative ? 1 : 0));
    else if (*f.negative)
      sql += " AND 0"; // ad groups and product ads are never negative
  }
  sql += "\nORDER BY " + a + ".id";
  Statement s = c.query(sql);
  // Bind positions are 1-based: args[0] (the enterprise) binds to parameter 1.
  for (std::size_t i = 0; i < args.size(); ++i)
    std::visit([&](const auto &v) { s.bind(static_cast<int>(i + 1), v); }, args[i]);
  return s;
}

// The twelve columns `parent_of` reads by position: 0 to 6 describe the campaign, 7 to 11 the ad
// group.
constexpr const char *kParentColumns = R"sql(
SELECT c.account_id, c.profile_id, c.id, c.platform_id, c.campaign_type, c.campaign_name, c.status,
       g.id, g.platform_id, g.name, g.state, g.default_bid
)sql";

// Only the first row is read. The ad group fields are filled only when column 7 is not NULL, so a
// campaign-only parent leaves all of them empty.
std::optional<Parent> parent_of(Statement s) {
  if (!s.step())
    return std::nullopt;
  Parent p;
  p.account_id = s.int64(0);
  p.profile_id = s.text(1);
  p.campaign_id = s.int64(2);
  p.campaign_platform_id = s.text(3);
  p.campaign_type = s.text(4);
  p.campaign_name = s.text(5);
  p.campaign_status = s.text(6);
  p.ad_group_id = s.opt_int64(7);
  if (p.ad_group_id) {
    p.ad_group_platform_id = s.text(8);
    p.ad_group_name = s.text(9);
    p.ad_group_state = s.text(10);
    p.default_bid = s.opt_int64(11);
  }
  return p;
}

// A missing key and an explicit null both give nullopt; any other value is converted to a 64-bit
// integer with `get`.
std::optional<std::int64_t> opt_money_in(const Json &fields, const char *key) {
  if (!fields.contains(key) || fields[key].is_null())
    return std::nullopt;
  return fields[key].get<std::int64_t>();
}

} // namespace

Json list(Connection &c, Kind kind, const Filter &f) {
  Json out = Json::array();
  Statement s = select(c, kind, f, std::nullopt);
  while (s.step())
    out.push_back(row_of(s, kind).record);
  return out;
}

// The typed form of a keyword list, with the raw integer `updated_at` and bid instead of the JSON
// record; it reads columns in the same order as `row_of`.
std::vector<KeywordItem> list_keywords(Connection &c, const Filter &f) {
  std::vector<KeywordItem> out;
  Statement s = select(c, Kind::Keyword, f, std::nullopt);
  while (s.step()) {
    KeywordItem k;
    k.id = s.int64(0);
    k.platform_id = s.text(1);
    k.account_id = s.int64(2);
    k.campaign_id = s.int64(3);
    k.ad_group_id = s.opt_int64(4);
    k.state = s.text(5);
    k.updated_at = s.int64(6);
    k.campaign_type = s.text(7);
    k.level = s.text(8);
    k.negative = s.int64(9) != 0;
    k.keyword_text = s.text(10);
    k.match_type = s.text(11);
    k.bid = s.opt_int64(12);
    out.push_back(std::move(k));
  }
  return out;
}

// Goes through `select` with only the enterprise and id set, so a row belonging to another
// enterprise is not found.
std::optional<Row> find(Connection &c, Kind kind, std::int64_t enterprise_id, std::int64_t id) {
  Filter f;
  f.enterprise_id = enterprise_id;
  Statement s = select(c, kind, f, id);
  if (!s.step())
    return std::nullopt;
  return row_of(s, kind);
}

std::optional<Parent> find_campaign_parent(Connection &c, std::int64_t enterprise_id,
                                           std::int64_t campaign_id) {
  // No ad group: its columns are NULL (a join on a false condition would scan every ad group).
  return parent_of(c.query(R"sql(
SELECT c.account_id, c.profile_id, c.id, c.platform_id, c.campaign_type, c.campaign_name, c.status,
       NULL, NULL, NULL, NULL, NULL
FROM ads_campaigns c
WHERE c.enterprise_id = ?1 AND c.id = ?2)sql",
                           enterprise_id, campaign_id));
}

// Takes the shared parent columns, so the ad group fields are set whenever the ad group exists in
// this enterprise.
std::optional<Parent> find_ad_group_parent(Connection &c, std::int64_t enterprise_id,
                                           std::int64_t ad_group_id) {
  return parent_of(c.query(std::string(kParentColumns) + R"sql(
FROM ads_ad_groups g JOIN ads_campaigns c ON c.id = g.campaign_id
WHERE g.enterprise_id = ?1 AND g.id = ?2)sql",
                           enterprise_id, ad_group_id));
}

// Both the campaign and the ad group must be 'enabled'. Ordering by account, then id, always picks
// the same group when several qualify, and the result is empty when none does.
std::optional<std::int64_t> first_live_ad_group(Connection &c, std::int64_t enterprise_id,
                                                const std::string &campaign_type) {
  return c.scalar_int(
      "SELECT g.id FROM ads_ad_groups g JOIN ads_campaigns k ON k.id = g.campaign_id "
      "WHERE g.enterprise_id = ? AND k.campaign_type = ? AND k.status = 'enabled' "
      "AND g.state = 'enabled' ORDER BY g.account_id, g.id LIMIT 1",
      enterprise_id, campaign_type);
}

// The state defaults to "enabled", the level to "adGroup" and isNegative to false. Fields read
// with `at` must be present in `fields`. The ad group id comes from `parent`, so a campaign-only
// parent inserts with an empty ad group. The return value is the new row's id.
std::int64_t insert(Connection &c, Kind kind, std::int64_t enterprise_id, const Parent &parent,
                    const Json &fields, const std::string &platform_id, std::int64_t now) {
  const std::string state = fields.value("state", "enabled");
  switch (kind) {
  case Kind::AdGroup:
    c.exec("INSERT INTO ads_ad_groups (platform_id, enterprise_id, account_id, campaign_id, name, "
           "state, default_bid, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           platform_id, enterprise_id, parent.account_id, parent.campaign_id,
           fields.at("name").get<std::string>(), state, opt_money_in(fields, "defaultBid"), now,
           now);
    break;
  case Kind::Keyword:
    c.exec("INSERT INTO ads_keywords (platform_id, enterprise_id, account_id, campaign_id, "
           "ad_group_id, keyword_text, match_type, bid, state, level, is_negative, created_at, "
           "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           platform_id, enterprise_id, parent.account_id, parent.campaign_id, parent.ad_group_id,
           fields.at("keywordText").get<std::string>(), fields.at("matchType").get<std::string>(),
           opt_money_in(fields, "bid"), state, fields.value("level", "adGroup"),
           fields.value("isNegative", false), now, now);
    break;
  case Kind::Target: {
    std::optional<std::string> expression;
    // The expression is stored as serialized JSON text, which `row_of` parses back from column 13.
    if (fields.contains("expression") && !fields["expression"].is_null())
      expression = fields["expression"].dump();
    c.exec("INSERT INTO ads_product_targets (platform_id, enterprise_id, account_id, campaign_id, "
           "ad_group_id, target_kind, target_value, bid, state, level, is_negative, expression, "
           "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           platform_id, enterprise_id, parent.account_id, parent.campaign_id, parent.ad_group_id,
           fields.at("targetKind").get<std::string>(), fields.value("targetValue", ""),
           opt_money_in(fields, "bid"), state, fields.value("level", "adGroup"),
           fields.value("isNegative", false), expression, now, now);
    break;
  }
  case Kind::ProductAd:
    c.exec("INSERT INTO ads_product_ads (platform_id, enterprise_id, account_id, campaign_id, "
           "ad_group_id, asin, sku, state, created_at, updated_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           platform_id, enterprise_id, parent.account_id, parent.campaign_id, parent.ad_group_id,
           fields.value("asin", ""), fields.value("sku", ""), state, now, now);
    break;
  }
  return c.last_insert_rowid();
}

// The first read confirms that the row belongs to this enterprise; the later statements then
// address it by id alone.
Row update(Connection &c, Kind kind, std::int64_t enterprise_id, std::int64_t id,
           const Json &changes, std::int64_t now) {
  const std::optional<Row> before = find(c, kind, enterprise_id, id);
  if (!before)
    throw std::runtime_error("entity vanished during its change");
  // The previous stamp, as milliseconds, so two changes in one millisecond still differ.
  std::int64_t previous = 0;
  switch (kind) {
  case Kind::AdGroup:
    previous = c.scalar_int("SELECT updated_at FROM ads_ad_groups WHERE id = ?", id).value_or(0);
    break;
  case Kind::Keyword:
    previous = c.scalar_int("SELECT updated_at FROM ads_keywords WHERE id = ?", id).value_or(0);
    break;
  case Kind::Target:
    previous =
        c.scalar_int("SELECT updated_at FROM ads_product_targets WHERE id = ?", id).value_or(0);
    break;
  case Kind::ProductAd:
    previous =
        c.scalar_int("SELECT updated_at FROM ads_product_ads WHERE id = ?", id).value_or(0);
    break;
  }
  const std::int64_t stamp = ads::next_version(previous, now);
  std::optional<std::string> state;
  if (changes.contains("state"))
    state = changes["state"].get<std::string>();
  // `set_bid` separates a bid that is sent as null from one that is absent. {"bid": null} sets the
  // bid column to NULL, while {} keeps it. When both keys are present, "bid" wins over
  // "defaultBid".
  const bool set_bid = changes.contains("bid") || changes.contains("defaultBid");
  std::optional<std::int64_t> bid =
      changes.contains("bid") ? opt_money_in(changes, "bid") : opt_money_in(changes, "defaultBid");
  std::optional<std::string> name;
  if (changes.contains("name"))
    name = changes["name"].get<std::string>();
  // COALESCE keeps state and name when they are absent. Only ad groups take a name, and their bid
  // column is `default_bid`. Product ads have no bid, so only their state and stamp change.
  switch (kind) {
  case Kind::AdGroup:
    c.exec("UPDATE ads_ad_groups SET state = COALESCE(?2, state), name = COALESCE(?3, name), "
           "default_bid = CASE WHEN ?4 THEN ?5 ELSE default_bid END, updated_at = ?6 WHERE id = ?1",
           id, state, name, set_bid, bid, stamp);
    break;
  case Kind::Keyword:
    c.exec("UPDATE ads_keywords SET state = COALESCE(?2, state), "
           "bid = CASE WHEN ?3 THEN ?4 ELSE bid END, updated_at = ?5 WHERE id = ?1",
           id, state, set_bid, bid, stamp);
    break;
  case Kind::Target:
    c.exec("UPDATE ads_product_targets SET state = COALESCE(?2, state), "
           "bid = CASE WHEN ?3 THEN ?4 ELSE bid END, updated_at = ?5 WHERE id = ?1",
           id, state, set_bid, bid, stamp);
    break;
  case Kind::ProductAd:
    c.exec("UPDATE ads_product_ads SET state = COALESCE(?2, state), updated_at = ?3 WHERE id = ?1",
           id, state, stamp);
    break;
  }
  // Reread so the caller gets the record with its new version text.
  return *find(c, kind, enterprise_id, id);
}

// Checks every row of the kind's table, across all enterprises, for any row already holding this
// platform id.
bool platform_id_bound(Connection &c, Kind kind, std::string_view platform_id) {
  const std::string id(platform_id);
  switch (kind) {
  case Kind::AdGroup:
    return c.scalar_int("SELECT 1 FROM ads_ad_groups WHERE platform_id = ?", id).has_value();
  case Kind::Keyword:
    return c.scalar_int("SELECT 1 FROM ads_keywords WHERE platform_id = ?", id).has_value();
  case Kind::Target:
    return c.scalar_int("SELECT 1 FROM ads_product_targets WHERE platform_id = ?", id)
        .has_value();
  case Kind::ProductAd:
    break;
  }
  return c.scalar_int("SELECT 1 FROM ads_product_ads WHERE platform_id = ?", id).has_value();
}

// Looks up the SKU within one account only; the product's title comes back with its ASIN.
std::optional<CatalogueProduct> find_product_by_sku(Connection &c, std::int64_t account_id,
                                                    std::string_view sku) {
  Statement s = c.query("SELECT sku, asin, title FROM ads_products WHERE account_id = ? AND sku = ?",
                        account_id, std::string(sku));
  if (!s.step())
    return std::nullopt;
  return CatalogueProduct{s.text(0), s.text(1), s.text(2)};
}

} // namespace talvex::store::entities
