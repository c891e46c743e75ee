// SB creatives of one SB ad: the ads, the versions Amazon holds per creative type (token paged),
// the four create requests (through the change path; a new version starts PENDING_MODERATION and
// Amazon reviews it on the simulated clock), and the moderation records.
#include <algorithm>

#include "api/creatives_common.hpp"
#include "change/http_change.hpp"
#include "http/family.hpp"
#include "sim/platform.hpp"
#include "domain/sb_creatives.hpp"
#include "sim/scheduler.hpp"
#include "store/fault_settings.hpp"
#include "store/platform_copies.hpp"
#include "store/sb_creatives.hpp"

namespace talvex::api {
namespace {

using http::ApiError;
using http::Reply;
using namespace creatives;
namespace sb = domain::sb;

// Returns the error rather than throwing it, so call sites write throw invalid(...).
ApiError invalid(const std::string &field, const std::string &message) {
  return ApiError(422, "invalid_field", message, {{"field", field}});
}

// Strips whitespace at both ends. An all-whitespace string becomes empty, because
// find_first_not_of gives npos and the erase clears everything.
std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.pop_back();
  return s;
}

// The SB ad `ad_id` of the account, or 422.
domain::PlatformEntity sb_ad(http::Services &s, std::int64_t account, const std::string &ad_id) {
  // The ad is read through the simulated platform with the current fault settings; an ad of
  // another account is refused like a missing one.
  auto ad = sim::Platform(s.db, s.faults).read(sb::kAd, ad_id);
  if (!ad || ad->account_id != account)
    throw invalid("adId", "adId is not a Sponsored Brands ad of this account");
  return *ad;
}

// Keyset paging over (creation time, id), newest first: stable while versions are reviewed.
template <class Key>
Json page_of(std::vector<domain::PlatformEntity> items, const std::optional<std::string> &token,
             std::size_t size, Key at, const char *member,
             const std::function<Json(const domain::PlatformEntity &)> &shape) {
  // Sorts newest first by (time, id), with the id breaking ties between equal times, so the order
  // is total and the token can resume exactly.
  std::sort(items.begin(), items.end(), [&](const auto &a, const auto &b) {
    return std::make_pair(at(a), a.platform_id) > std::make_pair(at(b), b.platform_id);
  });
  std::optional<std::pair<std::int64_t, std::string>> after;
  if (token) {
    // A token is "<time>.<id>", split at the first dot; no dot, or a time stoll cannot read,
    // answers 400.
    const auto dot = token->find('.');
    try {
      if (dot == std::string::npos)
        throw std::invalid_argument("token");
      after = std::make_pair(std::stoll(token->substr(0, dot)), token->substr(dot + 1));
    } catch (const std::exception &) {
      throw ApiError(400, "invalid_field", "nextToken is not one this server gave",
                     {{"field", "nextToken"}});
    }
  }
  Json list = Json::array();
  std::optional<std::string> next;
  for (const auto &e : items) {
    const auto key = std::make_pair(at(e), e.platform_id);
    // Skips every item not strictly after the token's key in this descending order, including the
    // last item already shown.
    if (after && !(key < *after))
      continue;
    // Finding one more item than the page holds means more follow. Example: size 2 with 3 items
    // gives 2 items and a token; with exactly 2 items there is no token.
    if (list.size() == size) {
      // More follow: the token names the last item shown, and the next page starts after it.
      const Json &last = list.back();
      next = std::to_string(last.value("at", std::int64_t{0})) + "." + last.value("id", "");
      break;
    }
    Json j = shape(e);
    // at and id are added so the token can be built from the page itself; at is removed
    // afterwards, while id stays in the answer.
    j["at"] = at(e);
    j["id"] = e.platform_id;
    list.push_back(std::move(j));
  }
  for (Json &j : list)
    j.erase("at");
  Json out = {{member, std::move(list)}};
  if (next)
    out["nextToken"] = *next;
  return out;
}

// Creation time is the data's at, or updated_at when at is absent.
std::int64_t created_at(const domain::PlatformEntity &e) { return e.data.value("at", e.updated_at); }

// ---- creation ----

struct Request {
  // One of the four types the create routes pass: BRAND_VIDEO, PRODUCT_COLLECTION, STORE_SPOTLIGHT
  // or VIDEO.
  std::string type;
  std::int64_t account;
  Json fields; // Amazon's creative data
};

// Absent asins gives an empty list. Each entry must be a string, non-blank after trimming and at
// most 20 characters before trimming; it is kept trimmed.
std::vector<std::string> asin_list(const Json &body) {
  std::vector<std::string> out;
  if (!body.contains("asins"))
    return out;
  if (!body.at("asins").is_array())
    throw invalid("asins", "asins must be a list");
  for (const Json &a : body.at("asins")) {
    if (!a.is_string() || trimmed(a.get<std::string>()).empty() || a.get<std::string>().size() > 20)
      throw invalid("asins", "every ASIN must be a short text");
    out.push_back(trimmed(a.get<std::string>()));
  }
  return out;
}

// Exactly one non-blank string is accepted, and it is returned untrimmed.
std::vector<std::string> video_ids(const Json &body) {
  if (!body.contains("videoAssetIds") || !body.at("videoAssetIds").is_array() ||
      body.at("videoAssetIds").size() != 1 || !body.at("videoAssetIds")[0].is_string() ||
      trimmed(body.at("videoAssetIds")[0].get<std::string>()).empty())
    throw invalid("videoAssetIds", "one video asset id is required");
  return {body.at("videoAssetIds")[0].get<std::string>()};
}

// Only the blank check trims; the value is returned as given.
std::string required_text(const Json &body, const char *key, const char *message) {
  const auto v = http::field::opt_string(body, key, 1024);
  if (!v || trimmed(*v).empty())
    throw invalid(key, message);
  return *v;
}

// The dialogs' checks, in their order; the creative's data for Amazon.
Json creative_fields(const std::string &type, const Json &body) {
  Json props = Json::object();
  Json f = Json::object();
  // Every type except VIDEO needs brandName and brandLogoAssetID. The request key brandLogoAssetID
  // is stored as brandLogoAssetId, and headlineText defaults to empty.
  if (type != "VIDEO") {
    props["brandName"] = required_text(body, "brandName", "brandName is required");
    if (type == "BRAND_VIDEO")
      props["videoAssetIds"] = video_ids(body);
    props["brandLogoAssetId"] =
        required_text(body, "brandLogoAssetID", "brandLogoAssetID is required");
    const std::string headline = http::field::opt_string(body, "headlineText", 200).value_or("");
    props["headline"] = headline;
    f["headlineText"] = headline;
    f["brandName"] = props["brandName"];
  } else {
    props["videoAssetIds"] = video_ids(body);
  }
  if (type == "BRAND_VIDEO") {
    const auto asins = asin_list(body);
    if (asins.empty())
      throw invalid("asins", "at least one ASIN is required");
    props["asins"] = asins;
  }
  // A product collection takes 1 to 3 ASINs plus an optional custom image, which is stored only
  // when non-empty.
  if (type == "PRODUCT_COLLECTION") {
    const auto asins = asin_list(body);
    if (asins.empty() || asins.size() > 3)
      throw invalid("asins", "a product collection takes 1-3 ASINs");
    props["asins"] = asins;
    if (auto img = http::field::opt_string(body, "customImageAssetID", 256); img && !img->empty())
      props["customImageAssetId"] = *img;
  }
  if (type == "STORE_SPOTLIGHT") {
    // Absent subpages become a null Json, which fails the array check.
    const Json &pages = body.contains("subpages") ? body.at("subpages") : Json();
    if (!pages.is_array() || pages.size() < 3)
      throw invalid("subpages", "a store spotlight needs at least 3 subpages");
    Json list = Json::array();
    for (const Json &p : pages) {
      if (!p.is_object())
        throw invalid("subpages", "every subpage needs pageTitle and storePageUrl");
      const auto title = http::field::opt_string(p, "pageTitle", 200);
      const auto url = http::field::opt_string(p, "storePageUrl", 2048);
      if (!title || trimmed(*title).empty() || !url || trimmed(*url).empty())
        throw invalid("subpages", "every subpage needs pageTitle and storePageUrl");
      list.push_back({{"pageTitle", *title}, {"storePageUrl", *url}});
    }
    props["subpages"] = list;
  }
  f["creativeProperties"] = props;
  return f;
}

// call sends the fields to the simulated platform. store records the version locally, files a
// pending moderation record and queues its review. after_commit wakes the schedulers so that
// review can run. req is captured by value so the handlers do not depend on create's locals.
change::EntityOps creation_ops(http::Services &s, std::int64_t enterprise, const Request &req) {
  change::EntityOps ops;
  ops.entity_kind = "sbCreative";
  ops.action = "create";
  ops.creates = true;
  ops.call = [req](sim::Platform &p, const change::Current &, const change::Item &) {
    return p.create(sb::kCreative, req.account, req.fields);
  };
  ops.store = [&s, enterprise, req](store::Connection &c, const change::Current &,
                                    const change::Item &, const sim::PlatformResult &result) {
    const auto &e = *result.entity;
    const std::int64_t now = s.clock.now_ms();
    const std::int64_t id = store::sb::record_created(
        c,
        {enterprise, req.account, e.data.value("adId", ""), req.type, e.platform_id,
         e.data.value("creativeId", ""), e.data.value("creativeVersion", std::int64_t{1})},
        store::now_ms());
    // Amazon files the version for review.
    domain::PlatformEntity m;
    m.kind = sb::kModeration;
    // Moderation record ids end in -1 for the pending record and -2 for the verdict moderate()
    // writes.
    m.platform_id = "MOD" + e.platform_id + "-1";
    m.account_id = req.account;
    m.data = sb::moderation_record(e, "PENDING_MODERATION", "", now, store::iso8601(now));
    m.updated_at = store::now_ms();
    sim::Platform::put(c, m);
    // Due one review delay after creation. The dedupe key is per platform id, so a version gets a
    // single review job.
    sim::enqueue_job(c, {.kind = sb::kModerationJob,
                         .payload = {{"platformId", e.platform_id}},
                         .due_at = now + sb::kReviewDelayMs,
                         .dedupe_key = "sb-review:" + e.platform_id});
    const Json answer = sb::version_json(e);
    return change::Stored{std::to_string(id), "1", answer, answer};
  };
  ops.after_commit = [](const change::Stored &) { sim::wake_schedulers(); };
  return ops;
}

Reply create(http::Ctx &c, http::Services &s, const std::string &type) {
  const Json &body = c.body();
  const auto account_text = http::field::opt_string(body, "accountId", 32);
  if (!account_text || account_text->empty())
    throw invalid("accountId", "accountId is required");
  // The account is checked before any creative field, and an account that needs authorising again
  // answers 409.
  const auto access = s.db.read(
      [&](store::Connection &conn) { return account_of(conn, c.auth().org_id, *account_text); });
  if (!access.usable)
    throw ApiError(409, "account_unauthorized",
                   "the ad account must be authorized again before creatives can be created");
  const std::string ad_id = required_text(body, "adId", "adId is required");
  Request req{type, access.id, creative_fields(type, body)};
  const auto ad = sb_ad(s, access.id, ad_id);
  // The new version continues the ad's creative of this type.
  std::int64_t version = 0;
  std::string creative_id;
  for (const auto &v : sim::Platform(s.db, s.faults).list(sb::kCreative, access.id)) {
    if (v.data.value("adId", "") != ad_id || v.data.value("creativeType", "") != type)
      continue;
    creative_id = v.data.value("creativeId", "");
    version = std::max(version, v.data.value("creativeVersion", std::int64_t{0}));
  }
  if (creative_id.empty())
    creative_id = "CR" + ad.platform_id + "-" + type;
  const std::int64_t now = s.clock.now_ms();
  req.fields["adId"] = ad_id;
  req.fields["creativeId"] = creative_id;
  req.fields["creativeVersion"] = version + 1;
  req.fields["creativeType"] = type;
  req.fields["name"] = ad.data.value("name", ad_id);
  req.fields["creativeStatus"] = "PENDING_MODERATION";
  req.fields["moderationStatus"] = "pending";
  req.fields["creationDate"] = store::iso8601(now);
  req.fields["lastUpdateTime"] = store::iso8601(now);
  // at is the creation time that page_of sorts by.
  req.fields["at"] = now;
  const auto ops = creation_ops(s, c.auth().org_id, req);
  Reply reply = change::run_one(c, ops, {.request = req.fields});
  // The page takes any 2xx for success: a lost answer must not look like one.
  if (reply.status == 202)
    return Reply(502, *reply.body);
  return reply;
}

// Amazon's review of one version, when its time has come.
sim::JobResult moderate(sim::JobContext &job) {
  const std::string id = job.payload.value("platformId", "");
  std::optional<domain::PlatformEntity> done;
  job.db.write([&](store::Connection &c) {
    auto v = store::find_platform_copy(c, sb::kCreative, id);
    // A missing version or one no longer pending is left as is, so a repeated job changes nothing;
    // the job reports done either way.
    if (!v || v->data.value("creativeStatus", "") != "PENDING_MODERATION")
      return;
    const sb::Verdict verdict = sb::review(v->data);
    const std::string status = verdict.approved ? "APPROVED_BY_MODERATION" : "REJECTED_BY_MODERATION";
    v->data["creativeStatus"] = status;
    v->data["moderationStatus"] = verdict.approved ? "approved" : "rejected";
    v->data["lastUpdateTime"] = store::iso8601(job.now);
    if (!verdict.approved)
      v->data["rejectionReason"] = verdict.reason;
    // The verdict bumps the version counter and adds the -2 moderation record beside the pending
    // one.
    v->version += 1;
    v->updated_at = store::now_ms();
    sim::Platform::put(c, *v);
    domain::PlatformEntity m;
    m.kind = sb::kModeration;
    m.platform_id = "MOD" + id + "-2";
    m.account_id = v->account_id;
    m.data = sb::moderation_record(*v, verdict.approved ? "approved" : "rejected", verdict.reason,
                                   job.now, store::iso8601(job.now));
    m.updated_at = store::now_ms();
    sim::Platform::put(c, m);
  });
  return sim::JobResult::done();
}

// Jobs of kind kModerationJob run moderate.
const sim::JobHandlerRegistrar moderation_handler(sb::kModerationJob, moderate);

void register_routes(http::Router &r, http::Services &s) {
  r.get("/ads/creatives/sb-ads", {.scopes_any = kSbReaders}, [&s](http::Ctx &c) -> Reply {
    const std::string account = account_param(c);
    const auto a = s.db.read(
        [&](store::Connection &conn) { return account_of(conn, c.auth().org_id, account); });
    Json out = Json::array();
    auto ads = sim::Platform(s.db, s.faults).list(sb::kAd, a.id);
    // Ads are listed by name.
    std::sort(ads.begin(), ads.end(), [](const auto &x, const auto &y) {
      return x.data.value("name", "") < y.data.value("name", "");
    });
    for (const auto &ad : ads)
      out.push_back({{"adId", ad.platform_id},
                     {"name", ad.data.value("name", "")},
                     {"campaignId", ad.data.value("campaignId", "")}});
    return out;
  });

  r.post("/ads/creatives/list-amazon", {.scopes_any = kSbReaders}, [&s](http::Ctx &c) -> Reply {
    const Json &body = c.body();
    const auto account_text = http::field::opt_string(body, "accountId", 32);
    if (!account_text || account_text->empty())
      throw ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
    const auto a = s.db.read(
        [&](store::Connection &conn) { return account_of(conn, c.auth().org_id, *account_text); });
    const std::string ad_id = http::field::string(body, "adId", 128);
    const auto max = http::field::opt_integer(body, "maxResults", 1, 100).value_or(100);
    // The type filter is read leniently: non-strings and unknown types are ignored, and an empty
    // filter keeps every type.
    std::vector<std::string> types;
    if (body.contains("creativeTypeFilter") && body["creativeTypeFilter"].is_object() &&
        body["creativeTypeFilter"].contains("include") &&
        body["creativeTypeFilter"]["include"].is_array())
      for (const Json &t : body["creativeTypeFilter"]["include"])
        if (t.is_string())
          if (auto k = sb::type_of(t.get<std::string>()))
            types.push_back(*k);
    std::vector<domain::PlatformEntity> items;
    for (auto &v : sim::Platform(s.db, s.faults).list(sb::kCreative, a.id))
      if (v.data.value("adId", "") == ad_id &&
          (types.empty() ||
           std::find(types.begin(), types.end(), v.data.value("creativeType", "")) != types.end()))
        items.push_back(std::move(v));
    return page_of(std::move(items), http::field::opt_string(body, "nextToken", 200),
                   static_cast<std::size_t>(max), created_at, "creatives", sb::version_json);
  });

  r.get("/ads/creatives/moderations", {.scopes_any = kSbReaders}, [&s](http::Ctx &c) -> Reply {
    const std::string account = account_param(c);
    const auto a = s.db.read(
        [&](store::Connection &conn) { return account_of(conn, c.auth().org_id, account); });
    const auto ad = c.query("adId");
    std::vector<domain::PlatformEntity> items;
    // An absent or empty adId lists moderations of every ad; records are returned as stored, 50
    // per page.
    for (auto &m : sim::Platform(s.db, s.faults).list(sb::kModeration, a.id))
      if (!ad || ad->empty() || m.data.value("adId", "") == *ad)
        items.push_back(std::move(m));
    auto token = c.query("nextToken");
    if (token && token->empty())
      token.reset();
    return page_of(std::move(items), token, 50, created_at, "creativeModerations",
                   [](const domain::PlatformEntity &m) { return m.data; });
  });

  for (const auto &[path, type] : {std::pair{"/ads/creatives/brand-video", "BRAND_VIDEO"},
                                   {"/ads/creatives/product-collection", "PRODUCT_COLLECTION"},
                                   {"/ads/creatives/store-spotlight", "STORE_SPOTLIGHT"},
                                   {"/ads/creatives/video", "VIDEO"}}) {
    // The type is copied into a std::string so each handler captures its own value.
    const std::string t = type;
    r.post(path, {.scopes_any = kSbCreators},
           [&s, t](http::Ctx &c) -> Reply { return create(c, s, t); });
  }
}

} // namespace

TALVEX_FAMILY(sb_creatives, .routes = register_routes);

} // namespace talvex::api
