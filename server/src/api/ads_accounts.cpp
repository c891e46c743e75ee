// GET /ads/accounts, /ads/profiles and /ads/stores: the ad accounts of the caller's enterprise,
// their advertising profiles (marketplaces) and the Store pages held for a profile (or Amazon's
// latest, read live, when an account is named). Everything is
// filtered by the organisation of the access token; another enterprise's ids answer 404.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/platform.hpp"
#include "store/ads_account_access.hpp"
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

store::ads::AccountAccess account_param(store::Connection &conn, std::int64_t org,
                                        const std::string &text) {
  const auto id = store::ads::parse_local_id(text);
  const auto access = id ? store::ads::account_access(conn, org, *id) : std::nullopt;
  if (!access)
    throw http::ApiError(404, "not_found", "ad account not found");
  return *access;
}

// A store page as Amazon lists it, in the shape of the held ones.
Json live_store_page(const sim::PlatformEntity &e) {
  Json p = Json::object();
  for (const char *k : {"storeName", "entityId", "storePageId", "storePageUrl", "storePageName",
                        "profileId"})
    if (e.data.contains(k) && e.data[k].is_string())
      p[k] = e.data[k];
  p["brandEntityId"] = e.data.value("brandEntityId", Json(nullptr));
  p["state"] = e.data.value("state", "active");
  p["accountId"] = std::to_string(e.account_id);
  p["asins"] = e.data.contains("asins") && e.data["asins"].is_array() ? e.data["asins"]
                                                                      : Json::array();
  p["updatedAt"] = store::ads::version_text(e.updated_at);
  return p;
}

// Keeps the held store pages up with what live reads saw, off the request path: a read never
// writes. Offers for one account are merged, and an account is saved at most every kMinGap.
class StorePageRefresher {
public:
  static constexpr auto kMinGap = std::chrono::seconds(5);

  explicit StorePageRefresher(store::Database &db) : db_(db), worker_([this] { run(); }) {}
  ~StorePageRefresher() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    worker_.join();
  }

  void offer(std::int64_t org, std::int64_t account, std::vector<sim::PlatformEntity> pages) {
    {
      std::lock_guard lock(mutex_);
      auto last = saved_at_.find(account);
      if (last != saved_at_.end() && Clock::now() - last->second < kMinGap)
        return;
      pending_[account] = {org, std::move(pages)};
    }
    cv_.notify_all();
  }

private:
  using Clock = std::chrono::steady_clock;
  struct Offer {
    std::int64_t org = 0;
    std::vector<sim::PlatformEntity> pages;
  };

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      cv_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (stopping_)
        return;
      auto node = pending_.extract(pending_.begin());
      saved_at_[node.key()] = Clock::now();
      lock.unlock();
      try {
        db_.write([&](store::Connection &c) {
          store::ads::save_fetched_store_pages(c, node.mapped().org, node.key(),
                                               node.mapped().pages, store::now_ms());
        });
      } catch (const std::exception &e) {
        std::fprintf(stderr, "[ads] saving fetched store pages failed: %s\n", e.what());
      }
      lock.lock();
    }
  }

  store::Database &db_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::int64_t, Offer> pending_;
  std::map<std::int64_t, Clock::time_point> saved_at_;
  std::thread worker_; // last: starts after the members it uses
};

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
        id = account_param(conn, auth.org_id, *account).id;
      return *store::ads::list_profiles(conn, auth.org_id, id);
    });
  });

  r.get("/ads/stores", {.scopes_any = kStoreReaders}, [&s](http::Ctx &c) -> http::Reply {
    const auto &auth = c.auth();
    std::optional<std::string> profile = c.query("profileId");
    if (profile && profile->empty())
      profile.reset();
    const auto account_text = c.query("accountId");
    if (account_text && !account_text->empty()) {
      const store::ads::AccountAccess a = s.db.read(
          [&](store::Connection &conn) { return account_param(conn, auth.org_id, *account_text); });
      if (!a.usable)
        throw http::ApiError(
            409, "account_unauthorized",
            "the ad account must be authorized again before Amazon data can be fetched");
      // With an account the caller asks for Amazon's latest: answer it as read, and let the held
      // copy catch up in the background.
      auto pages = sim::Platform(s.db, s.faults).list("storePage", a.id);
      Json out = Json::array();
      for (const sim::PlatformEntity &e : pages)
        if (!profile || e.data.value("profileId", "") == *profile)
          out.push_back(live_store_page(e));
      s.states.get<StorePageRefresher>().offer(auth.org_id, a.id, std::move(pages));
      return out;
    }
    return s.db.read([&](store::Connection &conn) {
      return store::ads::list_store_pages(conn, auth.org_id, profile, std::nullopt);
    });
  });
}

} // namespace

TALVEX_FAMILY(ads_accounts, .routes = register_ads_account_routes,
              .start = [](http::Services &s) { return http::make_state<StorePageRefresher>(s.db); });

} // namespace talvex::api
