#pragma once
// The asset library: local creative records, the assets of Amazon's library held for each
// account (with their versions), the one-time upload addresses and the files behind them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "store/database.hpp"

namespace talvex::store::creatives {

// ---- local creative records ----
struct RecordFilter {
  std::optional<std::int64_t> account_id;
  std::optional<std::string> kind;
  std::optional<std::string> campaign_type; // long form
};
Json list_records(Connection &c, std::int64_t enterprise_id, const RecordFilter &f);
std::optional<Json> find_record(Connection &c, std::int64_t enterprise_id, std::int64_t id);
// Members of `changes` among creativeKind, s3Url, thumbnailUrl, widthPx, heightPx,
// durationSeconds (null clears); false when the enterprise holds no such record.
bool update_record(Connection &c, std::int64_t enterprise_id, std::int64_t id, const Json &changes,
                   std::int64_t now);
enum class DeleteResult { Deleted, NotFound, Linked };
DeleteResult delete_record(Connection &c, std::int64_t enterprise_id, std::int64_t id);
Json create_record(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                   const Json &fields, std::int64_t now);

// ---- assets ----
// Addresses of served media: `<media_base>/<assetId>/<version>`.
struct AssetPage {
  Json items = Json::array();
  std::optional<std::string> next_cursor;
};
AssetPage list_assets(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                      const std::optional<std::string> &cursor, int page_size,
                      const std::string &media_base);
std::optional<Json> asset_detail(Connection &c, std::int64_t enterprise_id,
                                 std::optional<std::int64_t> account_id,
                                 const std::string &asset_id, const std::string &media_base);

// What to serve for an asset version: the stored file, or (seeded assets) nothing but its size.
struct MediaSource {
  std::string asset_type;
  std::optional<std::string> file_name; // inside the media directory
  std::string content_type;
  std::int64_t size = 0;
  std::optional<int> width, height;
};
std::optional<MediaSource> media_source(Connection &c, const std::string &asset_id,
                                        const std::string &version);

// ---- uploads ----
struct NewUpload {
  std::int64_t enterprise_id, account_id, user_id;
  std::string token_hash; // sha256 of the address's secret: the database never holds the secret
  std::string filename, content_type, file_name;
  std::int64_t expires_at; // real ms
};
void add_upload(Connection &c, const NewUpload &u, std::int64_t now);

struct Upload {
  std::int64_t enterprise_id = 0, account_id = 0;
  std::string filename, content_type, file_name, state;
  std::int64_t size = 0, expires_at = 0;
  std::optional<std::string> asset_id, version;
};
std::optional<Upload> find_upload(Connection &c, const std::string &token_hash);
// `issued` → `writing`, once; false when the address was used already.
bool claim_upload(Connection &c, const std::string &token_hash);
// After the transfer: `received` with its size, or back to `issued` when it broke off.
void finish_upload(Connection &c, const std::string &token_hash, std::optional<std::int64_t> size);

struct Registration {
  std::string asset_id, version, name, asset_type, sub_type, brand_entity_id;
};
bool brand_of_account(Connection &c, std::int64_t enterprise_id, std::int64_t account_id,
                      const std::string &brand_entity_id);
// Creates the asset PROCESSING with its first version and binds it to the upload.
void register_asset(Connection &c, const std::string &token_hash, const Upload &u,
                    const Registration &r, std::int64_t now);

// The file check's verdict on a version: ACTIVE or INACTIVE with the failed programs.
void settle_version(Connection &c, const std::string &asset_id, const std::string &version,
                    const std::vector<std::string> &approved, const std::vector<std::string> &failed,
                    std::optional<int> width, std::optional<int> height, std::int64_t now);
struct PendingCheck {
  std::string file_name, content_type, sub_type;
};
std::optional<PendingCheck> pending_check(Connection &c, const std::string &asset_id,
                                          const std::string &version);

} // namespace talvex::store::creatives
