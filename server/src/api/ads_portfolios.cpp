// Portfolios, read live from Amazon's copy (id = portfolioId = Amazon's id): create and edit with
// a confirmation, a request id and (edits) Amazon's current version; moving campaigns between
// portfolios item by item, each checked against the portfolio the user saw. Membership only.
#include <algorithm>
#include <regex>

#include "api/change_answers.hpp"
#include "api/entity_drafts.hpp"
#include "change/http_change.hpp"
#include "domain/ads_records.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "sim/time.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_live_settings.hpp"
#include "store/ads_store.hpp"
#include "store/platform_copies.hpp"

namespace talvex::api {
namespace {

using http::ApiError;
namespace live = store::live;

// Lists, creates and edits portfolios and moves campaigns between them. Current state is read
// through sim::Platform or the platform copies, and writes go through change::Runner with separate
// EntityOps for each action. Create and edit both validate the body with portfolio_fields and
// answer with portfolio_json, whose expectedVersion the client returns on the next edit. A move
// runs one runner per campaign inside write_safety::once, keyed by the request id. Each item
// checks the campaign's current portfolio against the one the client saw. Account ownership is
// checked through the currency lookup, which answers 404 for accounts outside the organisation.
constexpr std::size_t kMaxMoveItems = 200;

// id and portfolioId carry the same platform id, and portfolioName and name the same name. An
// absent policy reads as NO_CAP and an absent state as enabled. budgetAmount goes through
// store::ads::money only when it is a number; otherwise it is null. Dates pass through as stored,
// and inBudget appears only when it is a boolean.
Json portfolio_json(const domain::PlatformEntity &e, const std::string &currency) {
  const Json &d = e.data;
  Json j = {{"id", e.platform_id},
            {"portfolioId", e.platform_id},
            {"accountId", std::to_string(e.account_id)},
            {"portfolioName", d.value("name", "")},
            {"name", d.value("name", "")},
            {"budgetPolicy", d.value("budgetPolicy", "NO_CAP")},
            {"budgetCurrency", currency},
            {"state", d.value("state", "enabled")},
            {"expectedVersion", std::to_string(e.version)}};
  j["budgetAmount"] = d.contains("budgetAmount") && d["budgetAmount"].is_number()
                          ? store::ads::money(d["budgetAmount"].get<std::int64_t>())
                          : Json(nullptr);
  for (const char *k : {"startDate", "endDate"})
    j[k] = d.contains(k) ? d[k] : Json(nullptr);
  if (d.contains("inBudget") && d["inBudget"].is_boolean())
    j["inBudget"] = d["inBudget"];
  return j;
}

// With a body, only the body's accountId counts and the query is ignored; with a null body, only
// the query counts. When nothing parses and required is false the result is 0, which
// list_portfolios reads as every account.
std::int64_t account_of(http::Ctx &c, const Json &body_or_null, bool required) {
  std::optional<std::int64_t> id;
  if (!body_or_null.is_null()) {
    if (body_or_null.contains("accountId"))
      id = store::ads::parse_local_id(http::field::id(body_or_null, "accountId"));
  } else if (auto q = c.query("accountId"); q && !q->empty()) {
    id = store::ads::parse_local_id(*q);
  }
  if (!id) {
    if (required)
      throw ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
    return 0;
  }
  return *id;
}

// Also serves as the ownership check: list_campaigns and move_campaigns call it only for its 404.
std::string currency_of(store::Connection &db, std::int64_t enterprise, std::int64_t account) {
  auto cur = live::account_currency(db, enterprise, account);
  if (!cur)
    throw ApiError(404, "account_not_found", "ad account not found");
  return *cur;
}

// The dialog's rules: name 1–255, a known policy, a cap above 0 for capped policies, both dates
// with the end not before the start for a date range. Amazon's fields, money in hundredths.
Json portfolio_fields(const Json &b) {
  std::string name = b.contains("portfolioName") && b["portfolioName"].is_string()
                         ? b["portfolioName"].get<std::string>()
                         : "";
  const auto first = name.find_first_not_of(" \t\r\n");
  name = first == std::string::npos
             ? ""
             : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
  // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). "Café" is 5 bytes but 4
  // characters, so the 255 limit applies to the trimmed name's characters, not its bytes.
  const auto chars = std::count_if(name.begin(), name.end(),
                                   [](unsigned char ch) { return (ch & 0xC0) != 0x80; });
  if (name.empty() || chars > 255)
    throw ApiError(422, "invalid_name", "a portfolio name has 1 to 255 characters",
                   {{"field", "portfolioName"}});
  // A non-string budgetPolicy becomes the empty string and fails the check below.
  const std::string policy = b.value("budgetPolicy", Json("NO_CAP")).is_string()
                                 ? b.value("budgetPolicy", std::string("NO_CAP"))
                                 : "";
  if (policy != "NO_CAP" && policy != "MONTHLY_RECURRING" && policy != "DATE_RANGE")
    throw ApiError(422, "invalid_policy", "budgetPolicy is NO_CAP, MONTHLY_RECURRING or DATE_RANGE",
                   {{"field", "budgetPolicy"}});
  // Every result carries all five fields. NO_CAP returns here with the amount and dates null, so
  // an edit that switches to NO_CAP sends nulls for them.
  Json f = {{"name", name}, {"budgetPolicy", policy}, {"budgetAmount", nullptr},
            {"startDate", nullptr}, {"endDate", nullptr}};
  if (policy == "NO_CAP")
    return f;
  Json amount = b.value("budgetAmount", Json(nullptr));
  // A string amount such as "12.50" is parsed with stod. One that does not parse becomes null and
  // is left to money_field.
  if (amount.is_string()) {
    try {
      amount = std::stod(amount.get<std::string>());
    } catch (const std::exception &) {
      amount = nullptr;
    }
  }
  f["budgetAmount"] = entities::money_field(amount, "budgetAmount");
  if (policy == "DATE_RANGE") {
    std::optional<std::int64_t> days[2];
    const char *keys[2] = {"startDate", "endDate"};
    for (int i = 0; i < 2; ++i) {
      // Only the first ten characters are kept, so a value with a time suffix is stored as the day
      // alone. An end equal to the start passes the check below.
      const std::string text = b.value(keys[i], Json("")).is_string()
                                   ? b.value(keys[i], std::string()).substr(0, 10)
                                   : "";
      days[i] = sim::parse_day(text);
      if (!days[i])
        throw ApiError(422, "invalid_date", std::string(keys[i]) + " is a date YYYY-MM-DD",
                       {{"field", keys[i]}});
      f[keys[i]] = text;
    }
    if (*days[1] < *days[0])
      throw ApiError(422, "invalid_date", "the end date is before the start date",
                     {{"field", "endDate"}});
  }
  return f;
}

// When no accountId is given, only is 0, found starts true and every account is listed. A given id
// that is not among the organisation's accounts ends in a 404. Portfolios are read live for each
// account and priced in that account's currency, or USD if it has none.
http::Reply list_portfolios(http::Ctx &c) {
  const auto &who = c.auth();
  const std::int64_t only = account_of(c, nullptr, false);
  sim::Platform platform(c.services.db, c.services.faults);
  const Json accounts = c.services.db.read(
      [&](store::Connection &db) { return store::ads::list_accounts(db, who.org_id); });
  Json out = Json::array();
  bool found = only == 0;
  for (const Json &a : accounts) {
    const std::int64_t id = std::stoll(a["id"].get<std::string>());
    if (only && id != only)
      continue;
    found = true;
    for (const auto &e : platform.list("portfolio", id))
      out.push_back(portfolio_json(e, a.value("currencyCode", "USD")));
  }
  if (!found)
    throw ApiError(404, "account_not_found", "ad account not found");
  return out;
}

http::Reply list_campaigns(http::Ctx &c) {
  const auto &who = c.auth();
  const std::int64_t account = account_of(c, nullptr, true);
  // The currency lookup is made only for its 404. ids maps platform campaign ids to local ids.
  const auto ids = c.services.db.read([&](store::Connection &db) {
    currency_of(db, who.org_id, account);
    return live::campaign_ids(db, account);
  });
  sim::Platform platform(c.services.db, c.services.faults);
  Json items = Json::array();
  for (const auto &e : platform.list("campaign", account)) {
    const auto local = ids.find(e.platform_id);
    // Campaigns the platform lists but that have no local record are left out.
    if (local == ids.end())
      continue;
    const auto type = domain::parse_ad_type(e.data.value("campaignType", ""));
    Json row = {{"id", std::to_string(local->second)},
                {"campaignId", std::to_string(local->second)},
                {"amazonCampaignId", e.platform_id},
                {"name", e.data.value("name", "")},
                {"type", type ? domain::ad_type_key(*type) : ""},
                {"state", e.data.value("state", "")}};
    if (e.data.contains("portfolioId") && e.data["portfolioId"].is_string())
      row["portfolioId"] = e.data["portfolioId"];
    items.push_back(std::move(row));
  }
  // errors is always an empty list here.
  return Json{{"items", items}, {"errors", Json::array()}};
}

// Sets creates and has no load step. call creates the portfolio in the given account from the
// validated fields. store saves the platform's result locally and returns its platform id as the
// new id, together with the response body.
change::EntityOps portfolio_create_ops(std::int64_t enterprise, std::int64_t account,
                                       const std::string &currency) {
  change::EntityOps ops;
  ops.entity_kind = "portfolio";
  ops.action = "create";
  ops.creates = true;
  ops.call = [account](sim::Platform &p, const change::Current &, const change::Item &i) {
    return p.create("portfolio", account, i.request);
  };
  ops.store = [enterprise, currency](store::Connection &c, const change::Current &,
                                     const change::Item &, const sim::PlatformResult &r) {
    live::save_portfolio(c, enterprise, *r.entity, currency, store::now_ms());
    const Json j = portfolio_json(*r.entity, currency);
    return change::Stored{r.entity->platform_id, j["expectedVersion"], r.entity->data, j};
  };
  return ops;
}

change::EntityOps portfolio_update_ops(std::int64_t enterprise) {
  change::EntityOps ops;
  ops.entity_kind = "portfolio";
  ops.action = "update";
  // The copy is found by platform id alone. It counts only if its account has a currency in this
  // enterprise, so another organisation's portfolio reads as not found.
  ops.load = [enterprise](store::Connection &c,
                          const change::Item &i) -> std::optional<change::Current> {
    auto e = store::find_platform_copy(c, "portfolio", i.entity_id);
    if (!e || !live::account_currency(c, enterprise, e->account_id))
      return std::nullopt;
    return change::Current{std::to_string(e->version), e->data, e->platform_id, e->account_id};
  };
  // The state is compared in lower case, so ARCHIVED and archived both block an edit.
  ops.check = [](const change::Current &cur, const change::Item &) {
    std::string state = cur.business.value("state", "");
    std::transform(state.begin(), state.end(), state.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (state == "archived")
      throw ApiError(422, "entity_archived", "archived portfolios cannot be changed");
  };
  ops.call = [](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    return p.update("portfolio", cur.platform_id, i.request);
  };
  // The currency is looked up again after the write, falling back to USD.
  ops.store = [enterprise](store::Connection &c, const change::Current &cur, const change::Item &,
                           const sim::PlatformResult &r) {
    const std::string currency = live::account_currency(c, enterprise, *cur.account_id).value_or("USD");
    live::save_portfolio(c, enterprise, *r.entity, currency, store::now_ms());
    const Json j = portfolio_json(*r.entity, currency);
    return change::Stored{"", j["expectedVersion"], r.entity->data, j};
  };
  return ops;
}

// State enabled and inBudget true are set after validation and override any client values. The
// request id becomes the runner's intent key, and success is a 201.
http::Reply create_portfolio(http::Ctx &c) {
  const Json &b = c.body();
  http::write_safety::require_confirmed(b);
  const std::string request_id = http::write_safety::require_request_id(b);
  const auto &who = c.auth();
  const std::int64_t account = account_of(c, b, true);
  const std::string currency = c.services.db.read(
      [&](store::Connection &db) { return currency_of(db, who.org_id, account); });
  Json fields = portfolio_fields(b);
  fields["state"] = "enabled";
  fields["inBudget"] = true;
  const change::EntityOps ops = portfolio_create_ops(who.org_id, account, currency);
  change::Runner runner(c.services.db, c.services.faults, ops, change::actor_of(c));
  return answer_outcome(
      c, runner.apply({.request = fields, .intent_key = request_id}),
      201);
}

// The request is the full field set from portfolio_fields. An edit must therefore send every
// field: omitting budgetPolicy sends NO_CAP, and the name is always required.
http::Reply update_portfolio(http::Ctx &c) {
  const Json &b = c.body();
  http::write_safety::require_confirmed(b);
  const std::string request_id = http::write_safety::require_request_id(b);
  const std::string expected = http::field::id(b, "expectedVersion");
  const change::EntityOps ops = portfolio_update_ops(c.auth().org_id);
  change::Runner runner(c.services.db, c.services.faults, ops, change::actor_of(c));
  return answer_outcome(c,
                        runner.apply({.entity_id = c.param("id"),
                                      .request = portfolio_fields(b),
                                      .expected_version = expected,
                                      .intent_key = request_id}),
                        200);
}

// One campaign's move; `expected` is the portfolio the user saw (none: unassigned).
change::EntityOps move_ops(std::int64_t enterprise, std::int64_t account,
                           std::optional<std::string> expected,
                           std::optional<std::string> destination) {
  change::EntityOps ops;
  ops.entity_kind = "campaign";
  ops.action = "move_portfolio";
  ops.target_kind = "portfolio";
  // The campaign must belong to the enterprise and to the request's account, otherwise nullopt.
  // before holds only portfolioId and state, with the state falling back to the local campaign
  // status.
  ops.load = [enterprise, account](store::Connection &c,
                                   const change::Item &i) -> std::optional<change::Current> {
    auto id = store::ads::parse_local_id(i.entity_id);
    auto p = id ? store::entities::find_campaign_parent(c, enterprise, *id) : std::nullopt;
    if (!p || p->account_id != account)
      return std::nullopt;
    auto e = store::find_platform_copy(c, "campaign", p->campaign_platform_id);
    if (!e)
      return std::nullopt;
    Json before = {{"portfolioId", e->data.value("portfolioId", Json(nullptr))},
                   {"state", e->data.value("state", p->campaign_status)}};
    return change::Current{std::to_string(e->version), before, e->platform_id, e->account_id};
  };
  // Checks run in order. Archived fails; a portfolio other than the one the client saw is skipped;
  // only then is a campaign already at the destination skipped. nullopt on either side means
  // unassigned, so expecting unassigned while the campaign is in P1 gives "moved meanwhile: now in
  // portfolio P1".
  ops.check = [expected, destination](const change::Current &cur, const change::Item &) {
    const Json &now = cur.business["portfolioId"];
    const std::optional<std::string> current =
        now.is_string() ? std::optional(now.get<std::string>()) : std::nullopt;
    std::string state = cur.business.value("state", "");
    std::transform(state.begin(), state.end(), state.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (state == "archived")
      throw ApiError(422, "failed", "archived campaigns cannot be moved");
    if (current != expected)
      throw ApiError(409, "skipped",
                     "moved meanwhile: now " + (current ? "in portfolio " + *current
                                                        : std::string("unassigned")));
    if (current == destination)
      throw ApiError(409, "skipped", "already in that portfolio");
  };
  ops.call = [](sim::Platform &p, const change::Current &cur, const change::Item &i) {
    return p.update("campaign", cur.platform_id, i.request);
  };
  // The local record takes the requested destination. The version is empty when the platform
  // result has no entity.
  ops.store = [destination](store::Connection &c, const change::Current &, const change::Item &i,
                            const sim::PlatformResult &r) {
    live::set_campaign_portfolio(c, *store::ads::parse_local_id(i.entity_id), destination,
                                 store::now_ms());
    const Json after = {{"portfolioId", destination ? Json(*destination) : Json(nullptr)}};
    return change::Stored{"", r.entity ? std::to_string(r.entity->version) : "", after, after};
  };
  return ops;
}

http::Reply move_campaigns(http::Ctx &c) {
  const Json &b = c.body();
  // The route needs ads:portfolio:manage, and this adds ads:campaign:manage, checked before the
  // confirmation and the request id.
  if (!c.auth().has("ads:campaign:manage"))
    throw ApiError(403, "forbidden", "moving campaigns also needs ads:campaign:manage");
  http::write_safety::require_confirmed(b);
  const std::string request_id = http::write_safety::require_request_id(b);
  const auto &who = c.auth();
  const std::int64_t account = account_of(c, b, true);
  // The body runs under write_safety::once, keyed by portfolio.move and the request id, with the
  // request body passed along.
  return http::write_safety::once(c.services, c, "portfolio.move", request_id, b, [&] {
    c.services.db.read([&](store::Connection &db) { currency_of(db, who.org_id, account); });
    std::optional<std::string> destination;
    // An absent or null portfolioId means unassign. A given one must exist on the platform, belong
    // to this account and not be archived.
    if (b.contains("portfolioId") && !b["portfolioId"].is_null()) {
      destination = http::field::id(b, "portfolioId");
      sim::Platform platform(c.services.db, c.services.faults);
      auto dest = platform.read("portfolio", *destination);
      std::string state = dest ? dest->data.value("state", "") : "";
      std::transform(state.begin(), state.end(), state.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      if (!dest || dest->account_id != account || state == "archived")
        throw ApiError(422, "invalid_portfolio",
                       "the destination is not an active portfolio of this profile",
                       {{"field", "portfolioId"}});
    }
    // Allows at most kMaxMoveItems items, and the message text repeats that limit.
    if (!b.contains("items") || !b["items"].is_array() || b["items"].empty() ||
        b["items"].size() > kMaxMoveItems)
      throw ApiError(400, "invalid_field", "items lists 1 to 200 campaigns", {{"field", "items"}});
    Json results = Json::array();
    // Items run one after another, each with its own ops and runner, so one item's result does not
    // stop the next. A non-object item ends the request with a 400, after the items before it have
    // already run.
    for (const Json &item : b["items"]) {
      if (!item.is_object())
        throw ApiError(400, "invalid_field", "items[] are objects", {{"field", "items"}});
      const std::string id = http::field::id(item, "campaignId");
      std::optional<std::string> expected;
      if (item.contains("expectedPortfolioId") && !item["expectedPortfolioId"].is_null())
        expected = http::field::id(item, "expectedPortfolioId");
      Json r = {{"campaignId", id}, {"type", item.value("type", Json(nullptr))}};
      const change::EntityOps ops = move_ops(who.org_id, account, expected, destination);
      change::Runner runner(c.services.db, c.services.faults, ops, change::actor_of(c));
      try {
        const change::Outcome o = runner.apply(
            {.entity_id = id,
             .request = {{"portfolioId", destination ? Json(*destination) : Json(nullptr)}}});
        using S = change::Outcome::Status;
        // Succeeded maps to success. Any other outcome is failed with the runner's code, and an
        // Unknown outcome replaces the runner's message with advice to check before retrying.
        if (o.status == S::Succeeded) {
          r["status"] = "success";
          r["message"] = "Amazon confirmed";
        } else {
          r["status"] = "failed";
          r["code"] = o.code;
          r["message"] = o.status == S::Unknown
                             ? "outcome unconfirmed: refresh and check before moving it again"
                             : o.message;
        }
      } catch (const ApiError &e) {
        // ApiErrors from load or check land here. skipped keeps its message and gets no code.
        // not_found is reworded. Anything else is failed with its code.
        const bool skipped = e.code() == "skipped";
        r["status"] = skipped ? "skipped" : "failed";
        r["message"] = e.code() == "not_found" ? "not a campaign of this profile" : e.message();
        if (!skipped)
          r["code"] = e.code();
      }
      results.push_back(std::move(r));
    }
    return http::Reply(200, Json{{"items", results}});
  });
}

// Listing accepts read or manage. Every write needs ads:portfolio:manage, and the move also checks
// ads:campaign:manage itself.
void routes(http::Router &r, http::Services &) {
  const std::vector<std::string> read = {"ads:portfolio:read", "ads:portfolio:manage"};
  const std::vector<std::string> manage = {"ads:portfolio:manage"};
  r.get("/ads/portfolios", {.scopes_any = read}, list_portfolios);
  r.get("/ads/portfolios/campaigns", {.scopes_any = read}, list_campaigns);
  r.post("/ads/portfolios", {.scopes_any = manage}, create_portfolio);
  r.patch("/ads/portfolios/{id}", {.scopes_any = manage}, update_portfolio);
  r.post("/ads/portfolios/move-campaigns", {.scopes_any = manage}, move_campaigns);
}

} // namespace

TALVEX_FAMILY(ads_portfolios, .routes = routes);

} // namespace talvex::api
