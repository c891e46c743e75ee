/*
 * Reads and writes campaign rows for the API, for sync and for reconcile. Every read goes through
 * kSelect, which joins the account so each Row carries its currency, its marketplace and whether
 * the account can take changes; row_from maps the columns by position. A change flows as follows:
 * fields_from_platform turns Amazon's data into Fields, differences keeps only what differs from
 * the stored Row, and empty tells whether anything is left. Then update or insert_from_platform
 * writes the row and reads it back through find. open_changes and unknown_changes expose the
 * change records still open for campaigns.
 */
#include "store/campaigns.hpp"

#include "store/ads_store.hpp"
#include "store/open_changes.hpp"

namespace talvex::store::campaigns {

namespace {

// The column order here is the index order row_from reads, so adding or moving a column means
// changing both.
constexpr const char *kSelect =
    "SELECT c.id, c.platform_id, c.enterprise_id, c.account_id, c.profile_id, c.portfolio_id, "
    "c.campaign_type, c.campaign_name, c.status, c.targeting_type, c.budget_amount, c.budget_type, "
    "c.bidding_strategy, c.start_date, c.end_date, c.created_at, c.updated_at, a.currency_code, "
    "a.marketplace_id, a.is_active, a.auth_status "
    "FROM ads_campaigns c JOIN ads_accounts a ON a.id = c.account_id ";

Row row_from(Statement &s) {
  Row r;
  r.id = s.int64(0);
  r.platform_id = s.text(1);
  r.enterprise_id = s.int64(2);
  r.account_id = s.int64(3);
  r.profile_id = s.text(4);
  r.portfolio_id = s.opt_int64(5);
  r.campaign_type = s.text(6);
  r.name = s.text(7);
  r.status = s.text(8);
  r.targeting_type = s.text(9);
  r.budget = s.opt_int64(10);
  r.budget_type = s.text(11);
  r.bidding_strategy = s.opt_text(12);
  r.start_date = s.opt_text(13);
  r.end_date = s.opt_text(14);
  r.created_at = s.int64(15);
  r.updated_at = s.int64(16);
  r.currency = s.text(17);
  r.marketplace_id = s.text(18);
  // Columns 19 and 20 (is_active, auth_status) fold into one flag through ads::account_usable, the
  // same test account() uses.
  r.account_usable = ads::account_usable(s.int64(19) != 0, s.opt_text(20));
  return r;
}

// Renders the ids as JSON array text, so {4, 9} becomes "[4,9]". list binds it as ?5, and
// json_each expands it into the IN set.
std::string id_array(const std::vector<std::int64_t> &ids) {
  Json a = Json::array();
  for (std::int64_t id : ids)
    a.push_back(id);
  return a.dump();
}

// What a change record's request (platform terms) means in the API's field names.
Json requested_fields(const Json &request) {
  // A request that is not an object yields an empty object. budgetAmount is carried over through
  // ads::money only when it is an integer; any other form is dropped.
  Json out = Json::object();
  if (!request.is_object())
    return out;
  if (request.contains("name"))
    out["campaignName"] = request["name"];
  if (request.contains("state"))
    out["status"] = request["state"];
  if (request.contains("budgetAmount") && request["budgetAmount"].is_number_integer())
    out["budgetAmount"] = ads::money(request["budgetAmount"].get<std::int64_t>());
  return out;
}

} // namespace

std::vector<Row> list(Connection &c, const Filter &f) {
  std::vector<Row> out;
  // An empty id list binds NULL, so the ?5 test passes every row.
  const std::optional<std::string> ids =
      f.ids.empty() ? std::nullopt : std::optional(id_array(f.ids));
  // With an account, its index (account_id, campaign_type) finds the rows; an "?2 IS NULL OR"
  // test would hide it from the planner and scan the whole enterprise. The unary plus keeps the
  // planner off the enterprise index, which it prefers without statistics.
  constexpr const char *kOfAccount = "WHERE +c.enterprise_id = ?1 AND c.account_id = ?2 ";
  // Here f.account_id is empty, so ?2 binds NULL and this test holds. Both branches therefore take
  // the same five parameters.
  constexpr const char *kOfEnterprise = "WHERE c.enterprise_id = ?1 AND ?2 IS NULL ";
  // ?3 and ?4 skip their tests when the filter leaves them unset. ORDER BY c.id gives the id order
  // callers rely on.
  auto s = c.query(std::string(kSelect) + (f.account_id ? kOfAccount : kOfEnterprise) +
                       "AND (?3 IS NULL OR c.campaign_type = ?3) AND (?4 IS NULL OR c.status = ?4) "
                       "AND (?5 IS NULL OR c.id IN (SELECT value FROM json_each(?5))) "
                       "ORDER BY c.id",
                   f.enterprise_id, f.account_id, f.campaign_type, f.status, ids);
  while (s.step())
    out.push_back(row_from(s));
  return out;
}

std::vector<std::int64_t> accounts_with_campaigns(Connection &c, std::int64_t enterprise_id) {
  std::vector<std::int64_t> out;
  // DISTINCT collapses an account's many campaigns into one entry.
  auto q = c.query("SELECT DISTINCT account_id FROM ads_campaigns WHERE enterprise_id = ? "
                   "ORDER BY account_id",
                   enterprise_id);
  while (q.step())
    out.push_back(q.int64(0));
  return out;
}

std::optional<Row> find(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  // Scoped to the enterprise, so an id belonging to another enterprise finds nothing.
  auto s =
      c.query(std::string(kSelect) + "WHERE c.enterprise_id = ? AND c.id = ?", enterprise_id, id);
  if (!s.step())
    return std::nullopt;
  return row_from(s);
}

std::optional<Row> find_by_platform_id(Connection &c, std::int64_t enterprise_id,
                                       std::int64_t account_id, const std::string &platform_id) {
  auto s = c.query(std::string(kSelect) +
                       "WHERE c.enterprise_id = ? AND c.account_id = ? AND c.platform_id = ?",
                   enterprise_id, account_id, platform_id);
  if (!s.step())
    return std::nullopt;
  return row_from(s);
}

std::map<std::int64_t, Json> open_changes(Connection &c, std::int64_t enterprise_id,
                                          const std::vector<std::int64_t> &ids) {
  std::map<std::int64_t, Json> out;
  // Turns each open record from store::open_changes into the API's shape, keyed by campaign id.
  // The change id goes out as a string, and message is added only when it is not empty.
  for (const auto &[id, o] : store::open_changes(c, enterprise_id, "campaign", ids)) {
    Json j = {{"changeId", std::to_string(o.change_id)},
              {"action", o.action},
              {"state", o.state},
              {"requested", requested_fields(o.request)},
              {"createdAt", iso8601(o.created_at)}};
    if (!o.message.empty())
      j["message"] = o.message;
    out[id] = std::move(j);
  }
  return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>>
unknown_changes(Connection &c, std::int64_t enterprise_id, std::optional<std::int64_t> account_id) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  // change_records keeps entity_id as text, so the join casts the campaign id. ?1 serves as both
  // the record's company and the campaign's enterprise, so the two must match.
  auto s = c.query("SELECT r.entity_id, r.id FROM change_records r "
                   "JOIN ads_campaigns c ON CAST(c.id AS TEXT) = r.entity_id "
                   "WHERE r.company_id = ?1 AND r.entity_kind = 'campaign' AND r.state = 'unknown' "
                   "AND c.enterprise_id = ?1 AND (?2 IS NULL OR c.account_id = ?2) ORDER BY r.id",
                   enterprise_id, account_id);
  while (s.step())
    if (auto id = ads::parse_local_id(s.text(0)))
      out.emplace_back(*id, s.int64(1));
  return out;
}

Fields fields_from_platform(const Json &d) {
  Fields f;
  // Yields a value only for a string member; a missing or non-string key leaves the field unset.
  auto text = [&](const char *key) -> std::optional<std::string> {
    if (d.contains(key) && d[key].is_string())
      return d[key].get<std::string>();
    return std::nullopt;
  };
  f.name = text("name");
  f.status = text("state");
  // Only an integer budget is taken. A fractional or text value leaves budget unset.
  if (d.contains("budgetAmount") && d["budgetAmount"].is_number_integer())
    f.budget = d["budgetAmount"].get<std::int64_t>();
  f.bidding_strategy = text("biddingStrategy");
  f.start_date = text("startDate");
  // The key's presence decides the outer optional. An endDate of null gives a set but empty end
  // date, which means clear it, while an absent key leaves end_date unset, which means no change.
  if (d.contains("endDate"))
    f.end_date = text("endDate");
  f.targeting_type = text("targetingType");
  return f;
}

// Keeps each field only when it is given and differs. For example, a row budget of 1500 with
// f.budget 1500 yields no budget, while 2000 yields 2000.
Fields differences(const Row &r, const Fields &f) {
  Fields d;
  if (f.name && *f.name != r.name)
    d.name = f.name;
  if (f.status && *f.status != r.status)
    d.status = f.status;
  // Optionals are compared, so a budget given while the row has none counts as a difference. The
  // same holds for the end date, where clearing an existing end date differs too.
  if (f.budget && f.budget != r.budget)
    d.budget = f.budget;
  if (f.bidding_strategy && f.bidding_strategy != r.bidding_strategy)
    d.bidding_strategy = f.bidding_strategy;
  if (f.start_date && f.start_date != r.start_date)
    d.start_date = f.start_date;
  if (f.end_date && *f.end_date != r.end_date)
    d.end_date = f.end_date;
  if (f.targeting_type && *f.targeting_type != r.targeting_type)
    d.targeting_type = f.targeting_type;
  return d;
}

bool empty(const Fields &f) {
  return !f.name && !f.status && !f.budget && !f.bidding_strategy && !f.start_date && !f.end_date &&
         !f.targeting_type;
}

Row update(Connection &c, const Row &r, const Fields &f, std::int64_t now) {
  // COALESCE below keeps every column whose field is unset.
  const std::int64_t version = ads::next_version(r.updated_at, now);
  const bool set_end = f.end_date.has_value();
  const std::optional<std::string> end = set_end ? *f.end_date : std::nullopt;
  // end_date needs the ?7 flag because COALESCE cannot tell clear-to-NULL from leave-as-is:
  // set_end true with an empty end writes NULL.
  c.exec(
      "UPDATE ads_campaigns SET campaign_name = COALESCE(?2, campaign_name), "
      "status = COALESCE(?3, status), budget_amount = COALESCE(?4, budget_amount), "
      "bidding_strategy = COALESCE(?5, bidding_strategy), start_date = COALESCE(?6, start_date), "
      "end_date = CASE WHEN ?7 THEN ?8 ELSE end_date END, "
      "targeting_type = COALESCE(?9, targeting_type), "
      "updated_at = MAX(?10, updated_at + 1) WHERE id = ?1",
      r.id, f.name, f.status, f.budget, f.bidding_strategy, f.start_date, set_end, end,
      f.targeting_type, version);
  // Reads the row back so the caller sees the stored values, including the new updated_at.
  return *find(c, r.enterprise_id, r.id);
}

Row insert_from_platform(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                         const domain::PlatformEntity &e, std::int64_t now) {
  const Fields f = fields_from_platform(e.data);
  // The profile comes from the account; a missing account or a NULL profile gives an empty string.
  const std::string profile =
      c.scalar_text("SELECT COALESCE(profile_id, '') FROM ads_accounts WHERE id = ?", account_id)
          .value_or("");
  // Missing values fall back as follows: type to sponsoredProducts, name to the platform id,
  // status to enabled and targeting to manual. The end date is stored as NULL whether it is absent
  // or null.
  const std::string type = e.data.value("campaignType", "sponsoredProducts");
  c.exec("INSERT INTO ads_campaigns (platform_id, enterprise_id, account_id, profile_id, "
         "campaign_type, campaign_name, status, targeting_type, budget_amount, bidding_strategy, "
         "start_date, end_date, created_at, updated_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         e.platform_id, enterprise_id, account_id, profile, type, f.name.value_or(e.platform_id),
         f.status.value_or("enabled"), f.targeting_type.value_or("manual"), f.budget,
         f.bidding_strategy, f.start_date, f.end_date.value_or(std::nullopt), now, now);
  // created_at and updated_at both start at now.
  return *find(c, enterprise_id, c.last_insert_rowid());
}

std::optional<AccountInfo> account(Connection &c, std::int64_t enterprise_id,
                                   std::int64_t account_id) {
  // Finds only an account of this enterprise, with usability judged as in row_from.
  auto s = c.query("SELECT id, COALESCE(profile_id, ''), is_active, auth_status FROM ads_accounts "
                   "WHERE enterprise_id = ? AND id = ?",
                   enterprise_id, account_id);
  if (!s.step())
    return std::nullopt;
  return AccountInfo{s.int64(0), s.text(1), ads::account_usable(s.int64(2) != 0, s.opt_text(3))};
}

} // namespace talvex::store::campaigns
