// One ad account and what hangs off it: details, disconnect, its advertising profiles and their
// sync with Amazon, the newest report tasks, and the stores and brands browser's reads (brands,
// brand logos, the Store page behind an address).
#include <chrono>
#include <regex>
#include <thread>
#include <string>

#include "api/account_audit.hpp"
#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "sim/platform.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_authorization.hpp"
#include "store/ads_brand_reads.hpp"
#include "store/ads_store.hpp"
#include "store/database.hpp"
#include "store/fault_settings.hpp"

namespace talvex::api {
namespace {

using http::ApiError;
using http::Reply;


const std::vector<std::string> kManage = {"ads:campaign:manage"};
const std::vector<std::string> kStoreReaders = {"ads:store:read", "ads:campaign:manage"};

// Answers 404 both for text that is not an id and for an account outside the organisation, so
// another enterprise's account looks the same as a missing one.
std::int64_t account_id_of(store::Connection &c, std::int64_t org, const std::string &text) {
  const auto id = store::ads::parse_local_id(text);
  if (!id || !store::ads::account_access(c, org, *id))
    throw ApiError(404, "not_found", "ad account not found");
  return *id;
}

// An optional accountId query parameter, checked against the caller's enterprise.
std::optional<std::int64_t> optional_account(http::Ctx &c, store::Connection &conn) {
  const auto text = c.query("accountId");
  if (!text || text->empty())
    return std::nullopt;
  return account_id_of(conn, c.auth().org_id, *text);
}

// An empty query value counts as absent, so ?profileId= does not filter on an empty id.
std::optional<std::string> non_empty(std::optional<std::string> v) {
  if (v && v->empty())
    return std::nullopt;
  return v;
}

// Absolute http(s) address with a host, nothing else.
bool http_url(const std::string &url) {
  static const std::regex re(R"(^https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?(/[^\s]*)?$)",
                             std::regex::icase);
  // The length check runs first, so input over 2048 characters never reaches the regex.
  return url.size() <= 2048 && std::regex_match(url, re);
}

void register_routes(http::Router &r, http::Services &s) {
  r.get("/ads/accounts/{id}", {}, [&s](http::Ctx &c) -> Reply {
    // This route declares no scope list, so this loop is its only gate: any scope starting with
    // ads: opens the details.
    bool any = false;
    for (const std::string &scope : c.auth().scopes)
      any = any || scope.rfind("ads:", 0) == 0;
    if (!any)
      throw ApiError(403, "forbidden", "no access to advertising data");
    return s.db.read([&](store::Connection &conn) {
      const std::int64_t id = account_id_of(conn, c.auth().org_id, c.param("id"));
      // The id was checked in this same read before find_account is dereferenced.
      return *store::ads::find_account(conn, c.auth().org_id, id);
    });
  });

  r.post("/ads/accounts/{id}/disconnect", {.scopes_any = kManage}, [&s](http::Ctx &c) -> Reply {
    const Json &body = c.body_or_empty();
    // The account is checked before the confirmation, so an unknown account answers 404 rather
    // than a confirmation error.
    const std::int64_t id = s.db.read([&](store::Connection &conn) {
      return account_id_of(conn, c.auth().org_id, c.param("id"));
    });
    http::write_safety::require_confirmed(body);
    s.db.write([&](store::Connection &conn) {
      // The state before the change is read in the same write as the disconnect, so the audit's
      // before and after describe this change. The audit is written only when disconnect_account
      // returns true. The account change uses store::now_ms, while the audit time uses the
      // simulated clock.
      const auto before = store::ads::find_account(conn, c.auth().org_id, id);
      if (store::authz::disconnect_account(conn, c.auth().org_id, id, store::now_ms()))
        audit_account_connection(conn, {.enterprise_id = c.auth().org_id,
                                        .account_id = id,
                                        .user_id = c.auth().user_id,
                                        .action = "disconnect",
                                        .before = before,
                                        .performed_at = s.clock.now_ms()});
    });
    return Reply::no_content();
  });

  r.get("/ads/profiles/{id}", {}, [&s](http::Ctx &c) -> Reply {
    const auto p = s.db.read([&](store::Connection &conn) {
      return store::authz::find_profile(conn, c.auth().org_id, c.param("id"));
    });
    if (!p)
      throw ApiError(404, "not_found", "profile not found");
    return *p;
  });

  // Amazon's profiles of the account, added or updated here; repeats add nothing.
  r.post("/ads/profiles/sync", {.scopes_any = kManage}, [&s](http::Ctx &c) -> Reply {
    const std::string text = http::field::id(c.body(), "accountId");
    const auto access = s.db.read([&](store::Connection &conn) {
      const std::int64_t id = account_id_of(conn, c.auth().org_id, text);
      return *store::ads::account_access(conn, c.auth().org_id, id);
    });
    // An account that can no longer be used answers 409 before any fault decision or platform call
    // is made.
    if (!access.usable)
      throw ApiError(409, "account_unauthorized",
                     "the ad account must be authorized again before Amazon data can be fetched");
    // The fault settings decide this call's added latency and outcome. The sleep happens outside
    // any database transaction. A Rejected or Unknown outcome throws before anything is written.
    const store::FaultDecision d = s.faults.decide("profiles.sync");
    if (d.latency_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(d.latency_ms));
    if (d.outcome == store::PlatformOutcome::Rejected)
      throw ApiError(422, "platform_rejected",
                     d.message.empty() ? "Amazon refused to list the profiles" : d.message);
    if (d.outcome == store::PlatformOutcome::Unknown)
      throw ApiError(504, "platform_unavailable",
                     "Amazon did not answer; nothing was changed, try again");
    // The profiles are listed first and then upserted in a separate write; the answer reports the
    // count that upsert_profiles returns.
    const auto profiles = sim::Platform(s.db, s.faults).list("profile", access.id);
    const int synced = s.db.write([&](store::Connection &conn) {
      return store::authz::upsert_profiles(conn, c.auth().org_id, access.id, profiles,
                                           store::now_ms());
    });
    return Json{{"synced", synced}};
  });

  r.get("/ads/brands", {.scopes_any = kStoreReaders}, [&s](http::Ctx &c) -> Reply {
    return s.db.read([&](store::Connection &conn) {
      const auto account = optional_account(c, conn);
      return store::ads::list_brands(conn, c.auth().org_id, non_empty(c.query("profileId")),
                                     account);
    });
  });

  r.get("/ads/creatives/assets/by-brand/{brandEntityId}", {.scopes_any = kStoreReaders},
        [&s](http::Ctx &c) -> Reply {
          return s.db.read([&](store::Connection &conn) {
            const auto account = optional_account(c, conn);
            return store::ads::brand_logos(conn, c.auth().org_id, c.param("brandEntityId"),
                                           account);
          });
        });

  r.post("/ads/stores/asins-by-url", {.scopes_any = kStoreReaders}, [&s](http::Ctx &c) -> Reply {
    const Json &body = c.body();
    std::string url = http::field::string(body, "url", 2048);
    while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back())))
      url.pop_back();
    url.erase(0, url.find_first_not_of(" \t\r\n"));
    if (!http_url(url))
      throw ApiError(400, "invalid_field", "url must be an absolute http(s) address",
                     {{"field", "url"}});
    const auto account_text = http::field::opt_string(body, "accountId", 32);
    return s.db.read([&](store::Connection &conn) -> Json {
      std::optional<std::int64_t> account;
      // An empty accountId means no account filter, the same as in optional_account.
      if (account_text && !account_text->empty())
        account = account_id_of(conn, c.auth().org_id, *account_text);
      auto page = store::ads::store_page_by_url(conn, c.auth().org_id, url, account);
      // When no page is found, the answer is still an object with an empty asins list, not a 404.
      return page ? *page : Json{{"asins", Json::array()}};
    });
  });
}

} // namespace

TALVEX_FAMILY(ads_account_admin, .routes = register_routes);

} // namespace talvex::api
