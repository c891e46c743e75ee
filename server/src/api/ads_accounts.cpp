// GET /ads/accounts, /ads/profiles and /ads/stores: the ad accounts of the caller's enterprise,
// their advertising profiles (marketplaces) and the Store pages held for a profile. Everything is
// filtered by the organisation of the access token; another enterprise's ids answer 404.
#include <string>

#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/platform.hpp"
#include "store/ads_store.hpp"
#include "store/database.hpp"

namespace talvex::api {
namespace {

// Every page that shows the workspace scope reads the accounts and profiles, so any right in the
// advertising area lets the caller list them.
void require_ads_right(const http::AuthContext &auth) {
  for (const std::string &s : auth.scopes)
    if (s.rfind("ads:", 0) == 0)
      return;
  throw http::ApiError(403, "forbidden", "no access to advertising data");
}

const std::vector<std::string> kStoreReaders = {"ads:store:read", "ads:campaign:read",
                                                "ads:campaign:manage", "ads:creative:read",
                                                "ads:creative:manage"};

std::int64_t account_param(store::Connection &conn, std::int64_t org, const std::string &text) {
  const auto id = store::ads::parse_local_id(text);
  if (!id ||
      !conn.scalar_int("SELECT 1 FROM ads_accounts WHERE id = ? AND enterprise_id = ?", *id, org))
    throw http::ApiError(404, "not_found", "ad account not found");
  return *id;
}

void register_ads_account_routes(http::Router &r, http::Services &s) {
  r.get("/ads/accounts", {}, [&s](http::Ctx &c) -> http::Reply {
    const auto &auth = c.auth();
    require_ads_right(auth);
    return s.db.read(
        [&](store::Connection &conn) { return store::ads::list_accounts(conn, auth.org_id); });
  });

  r.get("/ads/profiles", {}, [&s](http::Ctx &c) -> http::Reply {
    const auto &auth = c.auth();
    require_ads_right(auth);
    const auto account = c.query("accountId");
    return s.db.read([&](store::Connection &conn) {
      std::optional<std::int64_t> id;
      if (account && !account->empty())
        id = account_param(conn, auth.org_id, *account);
      return *store::ads::list_profiles(conn, auth.org_id, id);
    });
  });

  r.get("/ads/stores", {.scopes_any = kStoreReaders}, [&s](http::Ctx &c) -> http::Reply {
    const auto &auth = c.auth();
    std::optional<std::string> profile = c.query("profileId");
    if (profile && profile->empty())
      profile.reset();
    const auto account_text = c.query("accountId");
    std::optional<std::int64_t> account;
    if (account_text && !account_text->empty()) {
      struct Acct {
        std::int64_t id;
        bool usable;
      };
      const Acct a = s.db.read([&](store::Connection &conn) {
        const std::int64_t id = account_param(conn, auth.org_id, *account_text);
        auto q = conn.query("SELECT is_active, auth_status FROM ads_accounts WHERE id = ?", id);
        q.step();
        return Acct{id, store::ads::account_usable(q.int64(0) != 0, q.opt_text(1))};
      });
      if (!a.usable)
        throw http::ApiError(
            409, "account_unauthorized",
            "the ad account must be authorized again before Amazon data can be fetched");
      account = a.id;
      // With an account the caller asks for Amazon's latest: read it, then keep it.
      auto pages = sim::Platform(s).list("storePage", a.id);
      if (profile)
        std::erase_if(pages, [&](const sim::PlatformEntity &e) {
          return e.data.value("profileId", "") != *profile;
        });
      s.db.write([&](store::Connection &conn) {
        store::ads::save_fetched_store_pages(conn, auth.org_id, a.id, pages, store::now_ms());
      });
    }
    return s.db.read([&](store::Connection &conn) {
      return store::ads::list_store_pages(conn, auth.org_id, profile, account);
    });
  });
}

} // namespace

TALVEX_FAMILY(ads_accounts, .routes = register_ads_account_routes);

} // namespace talvex::api
