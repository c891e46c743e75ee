#pragma once
// What the creative families share: scopes, the caller's account, the served media's base.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/router.hpp"
#include "http/services.hpp"
#include "store/ads_account_access.hpp"
#include "store/ads_store.hpp"
#include "store/database.hpp"

namespace talvex::api::creatives {

inline const std::vector<std::string> kRecordReaders = {"ads:creative:read", "ads:creative:manage"};
inline const std::vector<std::string> kRecordManagers = {"ads:creative:manage"};
inline const std::vector<std::string> kAssetReaders = {"ads:asset:read", "ads:asset:manage"};
inline const std::vector<std::string> kAssetManagers = {"ads:asset:manage"};
inline const std::vector<std::string> kSbCreators = {"ads:creative:create"};
inline const std::vector<std::string> kSbReaders = {"ads:creative:read", "ads:creative:manage",
                                                    "ads:creative:create"};

// The enterprise's account named by `text`; 404 otherwise.
inline store::ads::AccountAccess account_of(store::Connection &c, std::int64_t org,
                                            const std::string &text) {
  const auto id = store::ads::parse_local_id(text);
  std::optional<store::ads::AccountAccess> access;
  if (id)
    access = store::ads::account_access(c, org, *id);
  if (!access)
    throw http::ApiError(404, "not_found", "ad account not found", {{"field", "accountId"}});
  return *access;
}

// The required accountId query parameter (400 when absent).
inline std::string account_param(http::Ctx &c) {
  auto text = c.query("accountId");
  if (!text || text->empty())
    throw http::ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
  return *text;
}

// Where asset versions are served: `<base>/<assetId>/<version>`, without a token (images load
// in <img> tags); ids are long random values.
inline std::string media_base(const http::Services &s) {
  return s.public_origin + "/api/v1/creatives/media/files";
}

} // namespace talvex::api::creatives
