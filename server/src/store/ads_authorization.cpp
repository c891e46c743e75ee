/*
 * Keeps the seller authorization flow for ad accounts: a request row goes from a waiting state to
 * processing and then to completed, or ends as failed or expired. Most writes here are conditional
 * UPDATEs, and a count of exactly one changed row tells the caller that its step won.
 * create_request retires the shop's waiting requests and inserts the new one. The consent callback
 * then finds it by consent_state: issue_code stores a hashed code once, redeem_code swaps that
 * code for processing, and connect_account creates or reactivates the shop's account and completes
 * the request. Reads through find_request and find_by_state expire overdue waiting requests along
 * the way.
 */
#include "store/ads_authorization.hpp"

#include "store/ads_store.hpp"
#include "store/platform_copies.hpp"

namespace talvex::store::authz {
namespace {

// An account per shop and marketplace: a lapsed account is reactivated under its id, never
// duplicated. Amazon's grant stays on the server; the account keeps only a reference to it.
const MigrationRegistrar migrations(
    "ads.accounts",
    {{.version = 1, .name = "authorization requests", .sql = R"sql(
CREATE TABLE ads_auth_requests (
  id TEXT PRIMARY KEY,
  enterprise_id INTEGER NOT NULL REFERENCES companies(id),
  shop_id INTEGER NOT NULL REFERENCES ads_shops(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  status TEXT NOT NULL CHECK (status IN ('awaiting_seller', 'awaiting_consent', 'launch_failed',
                                         'processing', 'completed', 'failed', 'expired')),
  consent_state TEXT NOT NULL UNIQUE,
  consent_decided INTEGER NOT NULL DEFAULT 0,
  code_hash TEXT,
  expires_at INTEGER NOT NULL,
  account_id INTEGER REFERENCES ads_accounts(id),
  message TEXT,
  exchange_unknown INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX ads_auth_requests_shop ON ads_auth_requests(shop_id, status);
CREATE UNIQUE INDEX ads_auth_requests_one_processing ON ads_auth_requests(shop_id)
  WHERE status = 'processing';
ALTER TABLE ads_accounts ADD COLUMN grant_ref TEXT;
CREATE UNIQUE INDEX ads_accounts_one_per_shop_marketplace ON ads_accounts(shop_id, marketplace_id);
)sql"}});

// SQL list of the waiting statuses, appended as literal text; it must stay in step with
// is_waiting.
constexpr const char *kWaiting = "('awaiting_seller', 'awaiting_consent', 'launch_failed')";

// The column order must match the indices read by request_from; the trailing space lets callers
// append a WHERE clause.
constexpr const char *kRequestColumns =
    "SELECT id, enterprise_id, shop_id, user_id, status, expires_at, account_id, message, "
    "consent_state, exchange_unknown FROM ads_auth_requests ";

// Reads a row in kRequestColumns order; a NULL account_id leaves the field empty.
Request request_from(Statement &s) {
  Request r;
  r.id = s.text(0);
  r.enterprise_id = s.int64(1);
  r.shop_id = s.int64(2);
  r.user_id = s.int64(3);
  r.status = s.text(4);
  r.expires_at = s.int64(5);
  if (!s.is_null(6))
    r.account_id = s.int64(6);
  r.message = s.opt_text(7);
  r.consent_state = s.text(8);
  r.exchange_unknown = s.int64(9) != 0;
  return r;
}

// Only waiting requests can expire, and they do so once expires_at <= now, so a request with
// expires_at equal to now is already expired. The UPDATE repeats both checks, so a writer that
// changed the row first wins. When nothing changed, the row is read again and the caller sees the
// state that writer left.
void expire_if_due(Connection &c, Request &r, std::int64_t now) {
  if (!is_waiting(r.status) || r.expires_at > now)
    return;
  if (c.exec(std::string("UPDATE ads_auth_requests SET status = 'expired', updated_at = ? "
                         "WHERE id = ? AND expires_at <= ? AND status IN ") +
                 kWaiting,
             now, r.id, now) == 1)
    r.status = "expired";
  else if (auto fresh = find_by_id(c, r.id))
    r = *fresh;
}

// A missing key or a value that is not a string gives an empty string, so later comparisons and
// inserts never throw on odd profile data.
std::string text_or(const Json &j, const char *k) {
  return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
}

} // namespace

// Processing counts as neither waiting nor terminal.
bool is_waiting(const std::string &s) {
  return s == "awaiting_seller" || s == "awaiting_consent" || s == "launch_failed";
}
bool is_terminal(const std::string &s) {
  return s == "completed" || s == "failed" || s == "expired";
}

// Filtering by enterprise makes another enterprise's shop look absent.
std::optional<Shop> find_shop(Connection &c, std::int64_t enterprise_id, std::int64_t shop_id) {
  auto s = c.query("SELECT id, shop_name, seller_id, marketplace, region, browser_profile_id "
                   "FROM ads_shops WHERE id = ? AND enterprise_id = ?",
                   shop_id, enterprise_id);
  if (!s.step())
    return std::nullopt;
  return Shop{s.int64(0), s.text(1), s.text(2), s.text(3), s.text(4), s.opt_text(5)};
}

// Ids are sent as strings, and browserProfileId is added only when it is not NULL.
Json list_shops(Connection &c, std::int64_t enterprise_id) {
  Json out = Json::array();
  auto s = c.query("SELECT id, shop_name, seller_id, marketplace, region, browser_profile_id "
                   "FROM ads_shops WHERE enterprise_id = ? ORDER BY id",
                   enterprise_id);
  while (s.step()) {
    Json shop = {{"id", std::to_string(s.int64(0))},
                 {"shopName", s.text(1)},
                 {"sellerId", s.text(2)},
                 {"marketplace", s.text(3)},
                 {"region", s.text(4)}};
    if (auto b = s.opt_text(5))
      shop["browserProfileId"] = *b;
    out.push_back(std::move(shop));
  }
  return out;
}

// expiresAt stays a number; accountId and message appear only when set.
Json progress_json(const Request &r) {
  Json j = {{"requestId", r.id},
            {"shopId", std::to_string(r.shop_id)},
            {"status", r.status},
            {"expiresAt", r.expires_at}};
  if (r.account_id)
    j["accountId"] = std::to_string(*r.account_id);
  if (r.message)
    j["message"] = *r.message;
  return j;
}

// Refuses while the shop has a processing request. Otherwise every waiting request of the shop is
// failed with a message before the insert, so the newest request is the only waiting one.
bool create_request(Connection &c, const Request &r, std::int64_t now) {
  if (c.scalar_int("SELECT 1 FROM ads_auth_requests WHERE shop_id = ? AND status = 'processing'",
                   r.shop_id))
    return false;
  c.exec(std::string("UPDATE ads_auth_requests SET status = 'failed', message = 'replaced by a "
                     "newer request', updated_at = ? WHERE shop_id = ? AND status IN ") +
             kWaiting,
         now, r.shop_id);
  c.exec("INSERT INTO ads_auth_requests (id, enterprise_id, shop_id, user_id, status, "
         "consent_state, expires_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
         r.id, r.enterprise_id, r.shop_id, r.user_id, r.status, r.consent_state, r.expires_at, now,
         now);
  return true;
}

// Has no enterprise filter and no expiry, unlike find_request; expire_if_due uses it to read a row
// again.
std::optional<Request> find_by_id(Connection &c, const std::string &id) {
  auto s = c.query(std::string(kRequestColumns) + "WHERE id = ?", id);
  if (!s.step())
    return std::nullopt;
  return request_from(s);
}

// Scoped to the enterprise and the shop, so a request id from another shop is not found. The
// statement's block closes before expire_if_due writes.
std::optional<Request> find_request(Connection &c, std::int64_t enterprise_id,
                                    std::int64_t shop_id, const std::string &id,
                                    std::int64_t now) {
  std::optional<Request> r;
  {
    auto s = c.query(std::string(kRequestColumns) + "WHERE id = ? AND enterprise_id = ? AND "
                                                    "shop_id = ?",
                     id, enterprise_id, shop_id);
    if (s.step())
      r = request_from(s);
  }
  if (r)
    expire_if_due(c, *r, now);
  return r;
}

// consent_state is UNIQUE in the table, so at most one row matches.
std::optional<Request> find_by_state(Connection &c, const std::string &state, std::int64_t now) {
  std::optional<Request> r;
  {
    auto s = c.query(std::string(kRequestColumns) + "WHERE consent_state = ?", state);
    if (s.step())
      r = request_from(s);
  }
  if (r)
    expire_if_due(c, *r, now);
  return r;
}

// The sources are padded to three with empty strings, which no status equals. Processing rows are
// exempt from the expiry check, while any other source must still be unexpired. A NULL message
// keeps the stored one through COALESCE.
bool transition(Connection &c, const std::string &id, std::initializer_list<const char *> from,
                const std::string &to, std::int64_t now,
                const std::optional<std::string> &message) {
  // The allowed sources are constants of the caller, never outside input; they are bound anyway.
  std::vector<std::string> f(from.begin(), from.end());
  f.resize(3, "");
  return c.exec("UPDATE ads_auth_requests SET status = ?, message = COALESCE(?, message), "
                "updated_at = ? WHERE id = ? AND status IN (?, ?, ?) AND (status = 'processing' "
                "OR expires_at > ?)",
                to, message, now, id, f[0], f[1], f[2], now) == 1;
}

// Only the first decision counts: consent_decided moves from 0 to 1 once. The status is left
// waiting, and only the hash of the code is stored.
bool issue_code(Connection &c, const std::string &state, const std::string &code_hash,
                std::int64_t now) {
  return c.exec(std::string("UPDATE ads_auth_requests SET consent_decided = 1, code_hash = ?, "
                            "updated_at = ? WHERE consent_state = ? AND consent_decided = 0 AND "
                            "expires_at > ? AND status IN ") +
                    kWaiting,
                code_hash, now, state, now) == 1;
}

// The state and the hash must both match. Clearing the hash lets a code be redeemed only once. The
// partial unique index allows one processing request per shop.
bool redeem_code(Connection &c, const std::string &state, const std::string &code_hash,
                 std::int64_t now) {
  return c.exec(std::string("UPDATE ads_auth_requests SET status = 'processing', code_hash = NULL, "
                            "updated_at = ? WHERE consent_state = ? AND code_hash = ? AND "
                            "expires_at > ? AND status IN ") +
                    kWaiting,
                now, state, code_hash, now) == 1;
}

// Like issue_code, this acts only before a decision, so a seller cannot decline after a code was
// issued.
bool decline(Connection &c, const std::string &state, std::int64_t now) {
  return c.exec(std::string("UPDATE ads_auth_requests SET consent_decided = 1, status = 'failed', "
                            "message = 'The authorization was declined at Amazon.', updated_at = ? "
                            "WHERE consent_state = ? AND consent_decided = 0 AND expires_at > ? "
                            "AND status IN ") +
                    kWaiting,
                now, state, now) == 1;
}

// Sets the flag whatever the request's status is.
void mark_exchange_unknown(Connection &c, const std::string &id, std::int64_t now) {
  c.exec("UPDATE ads_auth_requests SET exchange_unknown = 1, updated_at = ? WHERE id = ?", now, id);
}

// Finds the shop's account, if any, then the profile copies whose sellerId matches and that are
// unassigned (account_id 0) or already on that account. With no account, value_or(0) keeps only
// unassigned ones. The ids are collected and the statement closed before find_platform_copy runs
// its own queries.
std::vector<domain::PlatformEntity> amazon_profiles_for(Connection &c, const Shop &shop) {
  std::vector<domain::PlatformEntity> out;
  const auto account_id = c.scalar_int("SELECT id FROM ads_accounts WHERE shop_id = ? AND "
                                       "marketplace_id = ?",
                                       shop.id, shop.marketplace);
  std::vector<std::string> ids;
  {
    auto s = c.query("SELECT platform_id FROM ads_platform_entities WHERE kind = 'profile' AND "
                     "json_extract(data, '$.sellerId') = ? AND (account_id = 0 OR account_id = ?) "
                     "ORDER BY platform_id",
                     shop.seller_id, account_id.value_or(0));
    while (s.step())
      ids.push_back(s.text(0));
  }
  for (const std::string &id : ids)
    if (auto e = find_platform_copy(c, "profile", id))
      out.push_back(*e);
  return out;
}

// Unlike the lookup in amazon_profiles_for, this one also requires the request's enterprise.
std::optional<std::int64_t> account_of_shop(Connection &c, const Request &r, const Shop &shop) {
  return c.scalar_int("SELECT id FROM ads_accounts WHERE shop_id = ? AND marketplace_id = ? AND "
                      "enterprise_id = ?",
                      shop.id, shop.marketplace, r.enterprise_id);
}

// A profile whose marketplaceId equals the shop's marketplace is required; with several, the last
// one wins, and with none, nothing is written. An existing account keeps its id and is
// reactivated. MAX(updated_at + 1, now) keeps updated_at strictly rising even when the clock has
// not advanced: stored 1000 and now 1000 give 1001.
std::optional<Connected> connect_account(Connection &c, const Request &r, const Shop &shop,
                                         const std::vector<domain::PlatformEntity> &profiles,
                                         const std::string &grant_ref, std::int64_t now) {
  const domain::PlatformEntity *own = nullptr;
  for (const auto &p : profiles)
    if (text_or(p.data, "marketplaceId") == shop.marketplace)
      own = &p;
  if (!own)
    return std::nullopt;
  const std::string country = text_or(own->data, "countryCode");
  const std::string platform_name = text_or(own->data, "accountInfoName") + " Ads";
  Connected out;
  const auto existing = account_of_shop(c, r, shop);
  if (existing) {
    out.account_id = *existing;
    out.reactivated = true;
    c.exec("UPDATE ads_accounts SET is_active = 1, auth_status = 'active', profile_id = ?, "
           "platform_account_name = ?, currency_code = ?, timezone = ?, grant_ref = ?, "
           "updated_at = MAX(updated_at + 1, ?) WHERE id = ?",
           own->platform_id, platform_name, text_or(own->data, "currencyCode"),
           text_or(own->data, "timezone"), grant_ref, now, out.account_id);
  } else {
    c.exec("INSERT INTO ads_accounts (enterprise_id, shop_id, account_name, platform_account_name, "
           "marketplace_id, currency_code, timezone, profile_id, is_active, auth_status, "
           "grant_ref, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 'active', ?, ?, "
           "?)",
           r.enterprise_id, shop.id, shop.shop_name + " " + country, platform_name,
           shop.marketplace, text_or(own->data, "currencyCode"), text_or(own->data, "timezone"),
           own->platform_id, grant_ref, now, now);
    out.account_id = c.last_insert_rowid();
  }
  // Amazon now knows which of our accounts its profiles serve.
  for (domain::PlatformEntity p : profiles) {
    if (p.account_id == out.account_id)
      continue;
    p.account_id = out.account_id;
    put_platform_copy(c, p);
  }
  // Every given profile is stored under the account, not only the one for the shop's marketplace.
  upsert_profiles(c, r.enterprise_id, out.account_id, profiles, now);
  // Throws rather than return success when the request has left processing meanwhile.
  if (c.exec("UPDATE ads_auth_requests SET status = 'completed', account_id = ?, updated_at = ? "
             "WHERE id = ? AND status = 'processing'",
             out.account_id, now, r.id) != 1)
    throw DbError(0, "the authorization request is no longer processing");
  return out;
}

// Changes the row only if something differs. It returns false for an account that is already
// disconnected with no grant, and for one that belongs to another enterprise. updated_at rises as
// in connect_account.
bool disconnect_account(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                        std::int64_t now) {
  return c.exec("UPDATE ads_accounts SET is_active = 0, auth_status = 'disconnected', "
                "grant_ref = NULL, updated_at = MAX(updated_at + 1, ?) WHERE id = ? AND "
                "enterprise_id = ? AND (is_active = 1 OR auth_status IS NOT 'disconnected' OR "
                "grant_ref IS NOT NULL)",
                now, account_id, enterprise_id) == 1;
}

// The DO UPDATE applies only when a column differs, so an identical profile adds 0 and keeps its
// updated_at. The result counts inserted and actually changed rows.
int upsert_profiles(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                    const std::vector<domain::PlatformEntity> &profiles, std::int64_t now) {
  int changed = 0;
  for (const auto &p : profiles) {
    const Json &d = p.data;
    changed += c.exec(
        "INSERT INTO ads_profiles (id, account_id, enterprise_id, country_code, marketplace_id, "
        "type, currency_code, timezone, account_info_id, account_info_name, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (account_id, id) DO UPDATE SET country_code = excluded.country_code, "
        "marketplace_id = excluded.marketplace_id, type = excluded.type, currency_code = "
        "excluded.currency_code, timezone = excluded.timezone, account_info_id = "
        "excluded.account_info_id, account_info_name = excluded.account_info_name, updated_at = "
        "excluded.updated_at WHERE country_code IS NOT excluded.country_code OR marketplace_id IS "
        "NOT excluded.marketplace_id OR type IS NOT excluded.type OR currency_code IS NOT "
        "excluded.currency_code OR timezone IS NOT excluded.timezone OR account_info_id IS NOT "
        "excluded.account_info_id OR account_info_name IS NOT excluded.account_info_name",
        p.platform_id, account_id, enterprise_id, text_or(d, "countryCode"),
        text_or(d, "marketplaceId"), text_or(d, "type"), text_or(d, "currencyCode"),
        text_or(d, "timezone"), text_or(d, "accountInfoId"), text_or(d, "accountInfoName"), now,
        now);
  }
  return changed;
}

// The earliest row by row_id picks the account among the enterprise's rows with this profile id.
// The profile is then looked up in that account's full listing, and nothing is returned when the
// listing is empty or lacks the id.
std::optional<Json> find_profile(Connection &c, std::int64_t enterprise_id, const std::string &id) {
  auto account = c.scalar_int("SELECT account_id FROM ads_profiles WHERE enterprise_id = ? AND "
                              "id = ? ORDER BY row_id LIMIT 1",
                              enterprise_id, id);
  if (!account)
    return std::nullopt;
  auto all = ads::list_profiles(c, enterprise_id, *account);
  if (all)
    for (const Json &p : *all)
      if (p.value("id", "") == id)
        return p;
  return std::nullopt;
}

} // namespace talvex::store::authz
