/*
 * Keeps creative records, image and video assets with their versions, and the upload addresses
 * that feed them. Records are read as JSON with string ids and nulls for empty columns. Assets are
 * paged by a stable cursor, and their served addresses are built from media_base. An upload moves
 * from issued to writing, then to received or back to issued. register_asset then creates the
 * asset, its first version in PROCESSING and its file row. settle_version ends the check by
 * marking both the version and the asset ACTIVE or INACTIVE.
 */
#include "store/creatives.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::creatives {

using ads::version_text;
namespace {

// Uploads are keyed by the token's hash, and each names a distinct stored file; the state CHECK
// allows only the three upload stages. There is one asset file row per asset and version.
const MigrationRegistrar migrations(
    "ads.creatives",
    {{.version = 1, .name = "upload addresses and asset files", .sql = R"sql(
CREATE TABLE ads_media_uploads (
  token_hash TEXT PRIMARY KEY,
  enterprise_id INTEGER NOT NULL,
  account_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  file_name TEXT NOT NULL UNIQUE,
  state TEXT NOT NULL CHECK (state IN ('issued', 'writing', 'received')),
  size INTEGER NOT NULL DEFAULT 0,
  asset_id TEXT,
  version TEXT,
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE ads_asset_files (
  asset_id TEXT NOT NULL,
  version TEXT NOT NULL,
  file_name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  sub_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  PRIMARY KEY (asset_id, version)
);
)sql"}});

// The r. prefix lets list_records join campaigns as k without column clashes. Positions 0 to 12
// are the ones record_json reads.
constexpr const char *kRecordColumns =
    "r.id, r.account_id, r.amazon_creative_id, r.creative_kind, r.s3_url, r.thumbnail_url, "
    "r.width_px, r.height_px, r.duration_seconds, r.approval_status, r.rejection_reason, "
    "r.updated_at, r.campaign_id";

// Ids and account ids are sent as strings. Each nullable column becomes JSON null when empty, and
// campaignId is left out entirely when the record has no campaign.
Json record_json(Statement &s) {
  Json r = {{"id", std::to_string(s.int64(0))},
            {"accountId", std::to_string(s.int64(1))},
            {"amazonCreativeId", s.opt_text(2) ? Json(*s.opt_text(2)) : Json(nullptr)},
            {"creativeKind", s.text(3)},
            {"s3Url", s.opt_text(4) ? Json(*s.opt_text(4)) : Json(nullptr)},
            {"thumbnailUrl", s.opt_text(5) ? Json(*s.opt_text(5)) : Json(nullptr)},
            {"widthPx", s.opt_int64(6) ? Json(*s.opt_int64(6)) : Json(nullptr)},
            {"heightPx", s.opt_int64(7) ? Json(*s.opt_int64(7)) : Json(nullptr)},
            {"durationSeconds", s.opt_real(8) ? Json(*s.opt_real(8)) : Json(nullptr)},
            {"approvalStatus", s.text(9)},
            {"rejectionReason", s.opt_text(10) ? Json(*s.opt_text(10)) : Json(nullptr)},
            {"updatedAt", version_text(s.int64(11))}};
  if (auto campaign = s.opt_int64(12))
    r["campaignId"] = std::to_string(*campaign);
  return r;
}

// The served address of a version; seeded videos keep the address they were made with.
std::string served_url(const std::string &media_base, const std::string &asset_id,
                       const std::string &version) {
  // Example: base "/media", asset "a1" and version "v2" give "/media/a1/v2".
  return media_base + "/" + asset_id + "/" + version;
}

// Anything but a JSON array, unparsable text included, reads as an empty list.
Json parse_list(const std::string &text) {
  Json j = Json::parse(text, nullptr, false);
  return j.is_array() ? j : Json::array();
}

} // namespace

// Each filter binds NULL when unset and is then skipped. The LEFT JOIN keeps records without a
// campaign, but once a campaign type is given their NULL type fails the comparison and they drop
// out. Results are ordered newest update first, with id breaking ties.
Json list_records(Connection &c, std::int64_t enterprise_id, const RecordFilter &f) {
  Json out = Json::array();
  auto s = c.query(std::string("SELECT ") + kRecordColumns +
                       " FROM ads_creatives r LEFT JOIN ads_campaigns k ON k.id = r.campaign_id "
                       "WHERE r.enterprise_id = ?1 AND (?2 IS NULL OR r.account_id = ?2) AND "
                       "(?3 IS NULL OR r.creative_kind = ?3) AND (?4 IS NULL OR k.campaign_type "
                       "= ?4) ORDER BY r.updated_at DESC, r.id DESC",
                   enterprise_id, f.account_id, f.kind, f.campaign_type);
  while (s.step())
    out.push_back(record_json(s));
  return out;
}

std::optional<Json> find_record(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  auto s = c.query(std::string("SELECT ") + kRecordColumns +
                       " FROM ads_creatives r WHERE r.enterprise_id = ?1 AND r.id = ?2",
                   enterprise_id, id);
  if (!s.step())
    return std::nullopt;
  return record_json(s);
}

// Existence is checked within the enterprise first; the updates that follow go by id alone.
// Returns false only when the record is not there.
bool update_record(Connection &c, std::int64_t enterprise_id, std::int64_t id, const Json &changes,
                   std::int64_t now) {
  if (!c.scalar_int("SELECT 1 FROM ads_creatives WHERE enterprise_id = ?1 AND id = ?2",
                    enterprise_id, id))
    return false;
  // A JSON null clears the column; any other value must be a string, or the get throws.
  auto text = [&](const char *key) -> std::optional<std::string> {
    const Json &v = changes.at(key);
    return v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
  };
  // Same rule for integer columns: null clears, anything else must convert to an integer.
  auto integer = [&](const char *key) -> std::optional<std::int64_t> {
    const Json &v = changes.at(key);
    return v.is_null() ? std::nullopt : std::optional<std::int64_t>(v.get<std::int64_t>());
  };
  // Fixed statements per column: the member names never reach the SQL text.
  if (changes.contains("creativeKind"))
    c.exec("UPDATE ads_creatives SET creative_kind = ?1 WHERE id = ?2",
           changes.at("creativeKind").get<std::string>(), id);
  if (changes.contains("s3Url"))
    c.exec("UPDATE ads_creatives SET s3_url = ?1 WHERE id = ?2", text("s3Url"), id);
  if (changes.contains("thumbnailUrl"))
    c.exec("UPDATE ads_creatives SET thumbnail_url = ?1 WHERE id = ?2", text("thumbnailUrl"), id);
  if (changes.contains("widthPx"))
    c.exec("UPDATE ads_creatives SET width_px = ?1 WHERE id = ?2", integer("widthPx"), id);
  if (changes.contains("heightPx"))
    c.exec("UPDATE ads_creatives SET height_px = ?1 WHERE id = ?2", integer("heightPx"), id);
  if (changes.contains("durationSeconds")) {
    const Json &v = changes.at("durationSeconds");
    c.exec("UPDATE ads_creatives SET duration_seconds = ?1 WHERE id = ?2",
           v.is_null() ? std::nullopt : std::optional<double>(v.get<double>()), id);
  }
  // updated_at is bumped even when changes holds none of the known members.
  c.exec("UPDATE ads_creatives SET updated_at = ?1 WHERE id = ?2", now, id);
  return true;
}

// A record that carries an Amazon creative id is kept and reported as Linked.
DeleteResult delete_record(Connection &c, std::int64_t enterprise_id, std::int64_t id) {
  auto s = c.query("SELECT amazon_creative_id FROM ads_creatives WHERE enterprise_id = ?1 AND "
                   "id = ?2",
                   enterprise_id, id);
  if (!s.step())
    return DeleteResult::NotFound;
  if (s.opt_text(0))
    return DeleteResult::Linked;
  c.exec("DELETE FROM ads_creatives WHERE id = ?1", id);
  return DeleteResult::Deleted;
}

// The new row starts as a draft holding only its kind. Every other field of f, the kind included
// again, is then applied through update_record, and the row is read back in the record JSON shape.
Json create_record(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                   const Json &f, std::int64_t now) {
  c.exec("INSERT INTO ads_creatives (enterprise_id, account_id, creative_kind, approval_status, "
         "created_at, updated_at) VALUES (?1, ?2, ?3, 'draft', ?4, ?4)",
         enterprise_id, account_id, f.at("creativeKind").get<std::string>(), now);
  const std::int64_t id = *c.scalar_int("SELECT last_insert_rowid()");
  Json rest = f;
  update_record(c, enterprise_id, id, rest, now);
  return *find_record(c, enterprise_id, id);
}

// ---- assets ----

namespace {

// Builds the asset in the API's JSON shape, with url and storageLocationUrls set to the same
// address.
Json asset_json(Statement &s, const std::string &media_base) {
  // asset_id, account_id, brand_entity_id, name, asset_type, asset_sub_type, url, thumbnail_url,
  // width, height, duration, status, created_at, updated_at, newest version
  const std::string id = s.text(0), type = s.text(4);
  const auto version = s.opt_text(14);
  // Seeded videos keep the address they were made with; every other version is served here.
  const bool served = version && (type != "VIDEO" || s.text(6).empty());
  const std::string url = served ? served_url(media_base, id, *version) : s.text(6);
  Json meta = Json::object();
  // Only dimensions that are stored appear in fileMetadata.
  if (auto w = s.opt_int64(8))
    meta["width"] = *w;
  if (auto h = s.opt_int64(9))
    meta["height"] = *h;
  if (auto d = s.opt_real(10))
    meta["duration"] = *d;
  Json a = {{"assetId", id},
            {"accountId", std::to_string(s.int64(1))},
            {"name", s.text(3)},
            {"assetType", type},
            {"assetSubTypeList", s.opt_text(5) ? Json::array({*s.opt_text(5)}) : Json::array()},
            {"url", url},
            {"storageLocationUrls", {{"defaultUrl", url}}},
            {"fileMetadata", meta},
            {"status", s.text(11)},
            {"createdAt", version_text(s.int64(12))},
            {"updatedAt", version_text(s.int64(13))}};
  if (auto b = s.opt_text(2))
    a["brandEntityId"] = *b;
  // Thumbnails are served images for every asset with a version, videos included.
  if (version)
    a["thumbnailUrl"] = served_url(media_base, id, *version) + (type == "VIDEO" ? "?thumb=1" : "");
  else if (auto t = s.opt_text(7))
    a["thumbnailUrl"] = *t;
  return a;
}

// The last expression picks the newest version by update time, with the version text breaking
// ties. It is empty when the asset has no version.
constexpr const char *kAssetColumns =
    "a.asset_id, a.account_id, a.brand_entity_id, a.name, a.asset_type, a.asset_sub_type, a.url, "
    "a.thumbnail_url, a.width, a.height, a.duration, a.status, a.created_at, a.updated_at, "
    "(SELECT v.version FROM ads_asset_versions v WHERE v.asset_id = a.asset_id ORDER BY "
    "v.updated_at DESC, v.version DESC LIMIT 1)";

} // namespace

AssetPage list_assets(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                      const std::optional<std::string> &cursor, int page_size,
                      const std::string &media_base) {
  // Newest first, keyed on (created_at, asset_id), which never change: pages stay stable while
  // assets are added or processed.
  std::optional<std::int64_t> after_created;
  std::optional<std::string> after_id;
  // The cursor is "<created_at>.<asset_id>", split at the first dot so ids containing dots stay
  // whole. A missing dot or a non-numeric start raises invalid_argument("cursor") for the caller.
  if (cursor) {
    const auto dot = cursor->find('.');
    try {
      if (dot == std::string::npos)
        throw std::invalid_argument("cursor");
      after_created = std::stoll(cursor->substr(0, dot));
      after_id = cursor->substr(dot + 1);
    } catch (const std::exception &) {
      throw std::invalid_argument("cursor");
    }
  }
  AssetPage page;
  // Asks for one row more than page_size. The condition resumes strictly after the cursor: an
  // earlier creation time, or the same time and a smaller asset id.
  auto s = c.query(std::string("SELECT ") + kAssetColumns +
                       " FROM ads_assets a WHERE a.enterprise_id = ?1 AND a.account_id = ?2 AND "
                       "(?3 IS NULL OR a.created_at < ?3 OR (a.created_at = ?3 AND a.asset_id < "
                       "?4)) ORDER BY a.created_at DESC, a.asset_id DESC LIMIT ?5",
                   enterprise_id, account_id, after_created, after_id, page_size + 1);
  int n = 0;
  std::string last;
  // Example: page_size 2 with rows A, B, C adds A and B, then C's row sets next_cursor to B's key
  // and stops. With only A and B, no cursor is set.
  while (s.step()) {
    if (n == page_size) {
      page.next_cursor = last;
      break;
    }
    page.items.push_back(asset_json(s, media_base));
    // This is the key of the row just added; it becomes next_cursor only if another row follows.
    last = std::to_string(s.int64(12)) + "." + s.text(0);
    ++n;
  }
  return page;
}

// account_id, when given, must match as well. Versions are listed newest first, in the same order
// as the newest-version subquery.
std::optional<Json> asset_detail(Connection &c, std::int64_t enterprise_id,
                                 std::optional<std::int64_t> account_id,
                                 const std::string &asset_id, const std::string &media_base) {
  auto s = c.query(std::string("SELECT ") + kAssetColumns +
                       " FROM ads_assets a WHERE a.enterprise_id = ?1 AND a.asset_id = ?2 AND "
                       "(?3 IS NULL OR a.account_id = ?3)",
                   enterprise_id, asset_id, account_id);
  if (!s.step())
    return std::nullopt;
  Json a = asset_json(s, media_base);
  const bool video = a["assetType"] == "VIDEO";
  Json versions = Json::array();
  auto v = c.query("SELECT version, asset_status, url, approved_programs, failed_spec_checks, "
                   "updated_at FROM ads_asset_versions WHERE asset_id = ?1 ORDER BY updated_at "
                   "DESC, version DESC",
                   asset_id);
  while (v.step()) {
    const std::string version = v.text(0);
    // Video versions with a stored address keep it; all others get the served one.
    const std::string url =
        video && !v.text(2).empty() ? v.text(2) : served_url(media_base, asset_id, version);
    Json failed = Json::array();
    // Each failed program name is wrapped in an object under specProgramName.
    for (const Json &p : parse_list(v.text(4)))
      failed.push_back({{"specProgramName", p}});
    versions.push_back({{"assetIdentifier", {{"assetId", asset_id}, {"version", version}}},
                        {"assetStatus", v.text(1)},
                        {"storageLocationUrls", {{"defaultUrl", url}}},
                        {"url", url},
                        {"specCheckApprovedPrograms", parse_list(v.text(3))},
                        {"failedSpecChecks", failed},
                        {"lastUpdatedTime", version_text(v.int64(5))}});
  }
  a["assetVersionList"] = std::move(versions);
  return a;
}

// The inner join requires the version to exist. The left join lets a version without a file row
// return with no file name, an empty content type and size 0.
std::optional<MediaSource> media_source(Connection &c, const std::string &asset_id,
                                        const std::string &version) {
  auto s = c.query("SELECT a.asset_type, f.file_name, f.content_type, f.size, a.width, a.height "
                   "FROM ads_assets a JOIN ads_asset_versions v ON v.asset_id = a.asset_id "
                   "LEFT JOIN ads_asset_files f ON f.asset_id = v.asset_id AND f.version = "
                   "v.version WHERE a.asset_id = ?1 AND v.version = ?2",
                   asset_id, version);
  if (!s.step())
    return std::nullopt;
  MediaSource m;
  m.asset_type = s.text(0);
  m.file_name = s.opt_text(1);
  m.content_type = s.opt_text(2).value_or("");
  m.size = s.opt_int64(3).value_or(0);
  if (auto w = s.opt_int64(4))
    m.width = static_cast<int>(*w);
  if (auto h = s.opt_int64(5))
    m.height = static_cast<int>(*h);
  return m;
}

// ---- uploads ----

void add_upload(Connection &c, const NewUpload &u, std::int64_t now) {
  c.exec("INSERT INTO ads_media_uploads (token_hash, enterprise_id, account_id, user_id, filename, "
         "content_type, file_name, state, expires_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
         "?7, 'issued', ?8, ?9)",
         u.token_hash, u.enterprise_id, u.account_id, u.user_id, u.filename, u.content_type,
         u.file_name, u.expires_at, now);
}

// user_id and created_at are not read back.
std::optional<Upload> find_upload(Connection &c, const std::string &token_hash) {
  auto s = c.query("SELECT enterprise_id, account_id, filename, content_type, file_name, state, "
                   "size, expires_at, asset_id, version FROM ads_media_uploads WHERE token_hash = "
                   "?1",
                   token_hash);
  if (!s.step())
    return std::nullopt;
  Upload u;
  u.enterprise_id = s.int64(0);
  u.account_id = s.int64(1);
  u.filename = s.text(2);
  u.content_type = s.text(3);
  u.file_name = s.text(4);
  u.state = s.text(5);
  u.size = s.int64(6);
  u.expires_at = s.int64(7);
  u.asset_id = s.opt_text(8);
  u.version = s.opt_text(9);
  return u;
}

// Compare-and-set from issued to writing: only one caller wins per token, and the others get
// false.
bool claim_upload(Connection &c, const std::string &token_hash) {
  return c.exec("UPDATE ads_media_uploads SET state = 'writing' WHERE token_hash = ?1 AND state "
                "= 'issued'",
                token_hash) == 1;
}

// With a size, the upload becomes received. Without one, it returns to issued, but only if it is
// still writing, so it can be claimed again.
void finish_upload(Connection &c, const std::string &token_hash, std::optional<std::int64_t> size) {
  if (size)
    c.exec("UPDATE ads_media_uploads SET state = 'received', size = ?2 WHERE token_hash = ?1",
           token_hash, *size);
  else
    c.exec("UPDATE ads_media_uploads SET state = 'issued' WHERE token_hash = ?1 AND state = "
           "'writing'",
           token_hash);
}

// True when the brand entity belongs to that enterprise's account.
bool brand_of_account(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                      const std::string &brand_entity_id) {
  return c
      .scalar_int("SELECT 1 FROM ads_brands WHERE enterprise_id = ?1 AND account_id = ?2 AND "
                  "brand_entity_id = ?3",
                  enterprise_id, account_id, brand_entity_id)
      .has_value();
}

// Makes four writes. The asset and its version start as PROCESSING with empty addresses, the file
// row ties the stored file to the version, and the upload row is pointed at the new asset and
// version.
void register_asset(Connection &c, const std::string &token_hash, const Upload &u,
                    const Registration &r, std::int64_t now) {
  c.exec("INSERT INTO ads_assets (asset_id, enterprise_id, account_id, brand_entity_id, name, "
         "asset_type, asset_sub_type, url, status, created_at, updated_at) VALUES (?1, ?2, ?3, "
         "?4, ?5, ?6, ?7, '', 'PROCESSING', ?8, ?8)",
         r.asset_id, u.enterprise_id, u.account_id, r.brand_entity_id, r.name, r.asset_type,
         r.sub_type, now);
  c.exec("INSERT INTO ads_asset_versions (asset_id, version, asset_status, url, updated_at) "
         "VALUES (?1, ?2, 'PROCESSING', '', ?3)",
         r.asset_id, r.version, now);
  c.exec("INSERT INTO ads_asset_files (asset_id, version, file_name, content_type, sub_type, "
         "size) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
         r.asset_id, r.version, u.file_name, u.content_type, r.sub_type, u.size);
  c.exec("UPDATE ads_media_uploads SET asset_id = ?2, version = ?3 WHERE token_hash = ?1",
         token_hash, r.asset_id, r.version);
}

// Any failed check makes the status INACTIVE, otherwise ACTIVE; example: approved ["A"] and failed
// [] give ACTIVE. The same status is copied onto the asset, and an empty width or height stores
// NULL there.
void settle_version(Connection &c, const std::string &asset_id, const std::string &version,
                    const std::vector<std::string> &approved, const std::vector<std::string> &failed,
                    std::optional<int> width, std::optional<int> height, std::int64_t now) {
  const std::string status = failed.empty() ? "ACTIVE" : "INACTIVE";
  c.exec("UPDATE ads_asset_versions SET asset_status = ?3, approved_programs = ?4, "
         "failed_spec_checks = ?5, updated_at = ?6 WHERE asset_id = ?1 AND version = ?2",
         asset_id, version, status, Json(approved).dump(), Json(failed).dump(), now);
  c.exec("UPDATE ads_assets SET status = ?2, width = ?3, height = ?4, updated_at = ?5 WHERE "
         "asset_id = ?1",
         asset_id, status, width, height, now);
}

// Returns nothing once the version has left PROCESSING, so a settled version is not checked again.
std::optional<PendingCheck> pending_check(Connection &c, const std::string &asset_id,
                                          const std::string &version) {
  auto s = c.query("SELECT f.file_name, f.content_type, f.sub_type FROM ads_asset_files f JOIN "
                   "ads_asset_versions v ON v.asset_id = f.asset_id AND v.version = f.version "
                   "WHERE f.asset_id = ?1 AND f.version = ?2 AND v.asset_status = 'PROCESSING'",
                   asset_id, version);
  if (!s.step())
    return std::nullopt;
  return PendingCheck{s.text(0), s.text(1), s.text(2)};
}

} // namespace talvex::store::creatives
