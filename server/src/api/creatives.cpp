// The asset library's reads and local records: the account's creative records (list, create,
// edit, delete) and the assets of Amazon's library held for it, paged, and one with its versions.
#include "api/creatives_common.hpp"
#include "http/family.hpp"
#include "store/creatives.hpp"

namespace talvex::api {
namespace {

using http::ApiError;
using http::Reply;
using namespace creatives;

// kind_field compares exactly against this list, so "Image" is refused.
const std::vector<std::string> kKinds = {"image", "video", "hsa_headline", "hsa_video", "sd_image"};

std::string kind_field(const Json &body) {
  std::string kind = http::field::string(body, "creativeKind", 32);
  if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end())
    throw ApiError(400, "invalid_field",
                   "creativeKind must be image, video, hsa_headline, hsa_video or sd_image",
                   {{"field", "creativeKind"}});
  return kind;
}

// The editable members of a record present in `body`, checked; null clears one.
Json record_changes(const Json &body) {
  Json out = Json::object();
  out["creativeKind"] = kind_field(body);
  for (const char *key : {"s3Url", "thumbnailUrl"}) {
    if (!body.contains(key))
      continue;
    const Json &v = body.at(key);
    if (v.is_null())
      out[key] = nullptr;
    else
      out[key] = http::field::string(body, key, 2048);
  }
  // Width and height must be integers from 0 to 100000, and durationSeconds must be a number from
  // 0 to 86400.
  for (const char *key : {"widthPx", "heightPx"}) {
    if (!body.contains(key))
      continue;
    out[key] = body.at(key).is_null() ? Json(nullptr)
                                      : Json(http::field::integer(body, key, 0, 100000));
  }
  if (body.contains("durationSeconds"))
    out["durationSeconds"] = body.at("durationSeconds").is_null()
                                 ? Json(nullptr)
                                 : Json(http::field::number(body, "durationSeconds", 0, 86400));
  return out;
}

// An id that does not parse answers 404, the same as a missing record.
std::int64_t record_id(http::Ctx &c) {
  const auto id = store::ads::parse_local_id(c.param("id"));
  if (!id)
    throw ApiError(404, "not_found", "creative not found");
  return *id;
}

// Accepts the short or long ad type name and returns the long one, so "sp" gives
// "sponsoredProducts". Missing or empty means no filter, and anything else is a 400.
std::optional<std::string> long_type(const std::optional<std::string> &t) {
  if (!t || t->empty())
    return std::nullopt;
  if (*t == "sp" || *t == "sponsoredProducts")
    return "sponsoredProducts";
  if (*t == "sb" || *t == "sponsoredBrands")
    return "sponsoredBrands";
  if (*t == "sd" || *t == "sponsoredDisplay")
    return "sponsoredDisplay";
  throw ApiError(400, "invalid_field", "campaignType is not an ad type",
                 {{"field", "campaignType"}});
}

void register_routes(http::Router &r, http::Services &s) {
  // Each filter applies only when its query value is non-empty. The account is resolved inside the
  // same read transaction as the list.
  r.get("/ads/creatives", {.scopes_any = kRecordReaders}, [&s](http::Ctx &c) -> Reply {
    return s.db.read([&](store::Connection &conn) {
      store::creatives::RecordFilter f;
      if (auto a = c.query("accountId"); a && !a->empty())
        f.account_id = account_of(conn, c.auth().org_id, *a).id;
      if (auto k = c.query("kind"); k && !k->empty())
        f.kind = *k;
      f.campaign_type = long_type(c.query("campaignType"));
      return store::creatives::list_records(conn, c.auth().org_id, f);
    });
  });

  // The body is checked before the transaction opens, so a bad field fails without touching the
  // database.
  r.post("/ads/creatives", {.scopes_any = kRecordManagers}, [&s](http::Ctx &c) -> Reply {
    const Json &body = c.body();
    const std::string account = http::field::id(body, "accountId");
    const Json fields = record_changes(body);
    return Reply::created(s.db.write([&](store::Connection &conn) {
      const auto a = account_of(conn, c.auth().org_id, account);
      return store::creatives::create_record(conn, c.auth().org_id, a.id, fields,
                                             store::now_ms());
    }));
  });

  r.patch("/ads/creatives/{id}", {.scopes_any = kRecordManagers}, [&s](http::Ctx &c) -> Reply {
    const std::int64_t id = record_id(c);
    const Json changes = record_changes(c.body());
    // The update and the re-read share one transaction, so the answer is the record as this change
    // left it. The dereference depends on update_record having just found the record.
    return s.db.write([&](store::Connection &conn) -> Json {
      if (!store::creatives::update_record(conn, c.auth().org_id, id, changes, store::now_ms()))
        throw ApiError(404, "not_found", "creative not found");
      return *store::creatives::find_record(conn, c.auth().org_id, id);
    });
  });

  // A Linked result leaves the record in place and answers 409.
  r.del("/ads/creatives/{id}", {.scopes_any = kRecordManagers}, [&s](http::Ctx &c) -> Reply {
    const std::int64_t id = record_id(c);
    const auto result = s.db.write([&](store::Connection &conn) {
      return store::creatives::delete_record(conn, c.auth().org_id, id);
    });
    if (result == store::creatives::DeleteResult::NotFound)
      throw ApiError(404, "not_found", "creative not found");
    if (result == store::creatives::DeleteResult::Linked)
      throw ApiError(409, "creative_published",
                     "the record is linked to an Amazon creative and cannot be deleted here");
    return Reply::no_content();
  });

  r.get("/ads/creatives/assets", {.scopes_any = kAssetReaders}, [&s](http::Ctx &c) -> Reply {
    const std::string account = account_param(c);
    // pageSize defaults to 100. A value that does not parse becomes 0 and falls into the range
    // error; stoi reads a leading number, so "12abc" gives 12.
    int page_size = 100;
    if (auto p = c.query("pageSize"); p && !p->empty()) {
      try {
        page_size = std::stoi(*p);
      } catch (const std::exception &) {
        page_size = 0;
      }
      if (page_size < 1 || page_size > 100)
        throw ApiError(400, "invalid_field", "pageSize must be 1-100", {{"field", "pageSize"}});
    }
    // The cursor is taken from "cursor" or else "nextToken", and an empty value counts as absent.
    auto cursor = c.query("cursor");
    if (!cursor || cursor->empty())
      cursor = c.query("nextToken");
    if (cursor && cursor->empty())
      cursor.reset();
    return s.db.read([&](store::Connection &conn) -> Json {
      const auto a = account_of(conn, c.auth().org_id, account);
      store::creatives::AssetPage page;
      // list_assets throws invalid_argument for a cursor it cannot read, which becomes a 400 on
      // the cursor field.
      try {
        page = store::creatives::list_assets(conn, c.auth().org_id, a.id, cursor, page_size,
                                             media_base(s));
      } catch (const std::invalid_argument &) {
        throw ApiError(400, "invalid_field", "cursor is not one this server gave",
                       {{"field", "cursor"}});
      }
      Json out = {{"assets", std::move(page.items)}};
      // The next cursor is sent under both names, matching the two query names read above. On the
      // last page neither name is set.
      if (page.next_cursor) {
        out["nextToken"] = *page.next_cursor;
        out["nextCursor"] = *page.next_cursor;
      }
      return out;
    });
  });

  r.get("/ads/creatives/assets/{assetId}", {.scopes_any = kAssetReaders},
        [&s](http::Ctx &c) -> Reply {
          return s.db.read([&](store::Connection &conn) -> Json {
            // accountId is optional here; without it asset_detail gets no account.
            std::optional<std::int64_t> account;
            if (auto a = c.query("accountId"); a && !a->empty())
              account = account_of(conn, c.auth().org_id, *a).id;
            auto asset = store::creatives::asset_detail(conn, c.auth().org_id, account,
                                                        c.param("assetId"), media_base(s));
            if (!asset)
              throw ApiError(404, "not_found", "asset not found");
            return *asset;
          });
        });
}

} // namespace

TALVEX_FAMILY(creatives, .routes = register_routes);

} // namespace talvex::api
