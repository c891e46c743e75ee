#pragma once
// What a configuration snapshot holds and how it compares with today: the campaign's nine synced
// fields plus the restorable fields of its ad groups, keywords and product targets, each compared
// field by field with the server's copy and Amazon's copy. Every row carries `version`, a digest of
// the current value: a restore item names it, and a field changed since the preview no longer
// matches.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "sim/platform.hpp"
#include "store/campaigns.hpp"
#include "store/database.hpp"
#include "store/snapshots.hpp"

namespace talvex::api::snapshot {

// Reasons the page maps to its own texts; other texts are shown as they come.
inline constexpr const char *kReasonUnsupported = "平台更新接口暂不支持此字段";
inline constexpr const char *kReasonCampaignArchived = "活动已归档";
inline constexpr const char *kReasonArchiveRestore = "归档状态不可恢复";
inline constexpr const char *kReasonEntityArchived = "对象已归档";
inline constexpr const char *kReasonEntityGone = "对象已不存在";

// The configuration to keep: campaign fields, `sourceUpdatedAt`, and `adGroups`, `keywords`,
// `productTargets` with their restorable fields. Money in currency units.
Json capture(store::Connection &c, const sim::Platform &platform, std::int64_t enterprise_id,
             const store::campaigns::Row &campaign);

struct FieldRow {
  std::string field;
  Json current, saved, amazon;
  bool changed = false, restorable = false;
  std::string reason;
  std::string version;
  std::string platform_key; // the member Amazon's data and the change request use
  Json target;              // the saved value as Amazon takes it (money in hundredths)
};

struct EntityDiff {
  std::string kind; // campaign | adGroup | keyword | productTarget
  std::string id, name;
  bool exists = false;
  std::string version; // the entity's updatedAt, for the change path's version check
  std::vector<FieldRow> rows;
};

struct Preview {
  std::string campaign_id, campaign_name, expected_version;
  bool account_usable = false;
  EntityDiff campaign;
  std::vector<EntityDiff> children; // ad groups, keywords, product targets, in snapshot order
  const EntityDiff *entity(const std::string &kind, const std::string &id) const;
};

// Nothing when the snapshot names no campaign of the enterprise.
std::optional<Preview> preview(store::Connection &c, const sim::Platform &platform,
                               std::int64_t enterprise_id, const store::snapshots::Snapshot &s);
// The preview's answer, with `snapshotId`, written straight into its text: a campaign with
// hundreds of keywords has thousands of values.
std::string preview_text(const Preview &p, const std::string &snapshot_id);

// Amazon's name of an entity kind and back.
const char *platform_kind(const std::string &kind);
// A stable digest of a value, the version of a field.
std::string digest(const std::string &field, const Json &value);
// The member of Amazon's data of `key` as the API shows it (money in currency units).
Json shown(const std::string &platform_key, const Json &platform_value);

} // namespace talvex::api::snapshot
