/*
 * Records a campaign with its ad groups, keywords and product targets as snapshot data. Later it
 * compares that data with the server's current records and Amazon's copies, field by field. The
 * field tables drive both sides: capture writes each table's fields under their API names. preview
 * reads them back, looks up Amazon's value under the platform key, and gives a reason for every
 * row that cannot be restored. preview_text then writes the resulting Preview as JSON text, with
 * keys in alphabetical order at every level.
 */
#include "api/snapshot_fields.hpp"

#include <cmath>
#include <map>
#include <unordered_map>

#include "api/json_append.hpp"
#include "core/crypto.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_store.hpp"

namespace talvex::api::snapshot {
namespace {

namespace sc = store::campaigns;
namespace se = store::entities;

// One field has four parts: its API name, the key in Amazon's record, whether it is money (saved
// as a decimal amount, restored as integer cents), and whether it may be restored at all.
struct FieldSpec {
  const char *field;
  const char *platform_key;
  bool money;
  bool supported; // Amazon's update takes it
};

// Fields marked unsupported (budgetType, targetingType, placementBidding) still appear in
// previews, but always with kReasonUnsupported.
constexpr FieldSpec kCampaignFields[] = {
    {"campaignName", "name", false, true},
    {"status", "state", false, true},
    {"budgetAmount", "budgetAmount", true, true},
    {"budgetType", "budgetType", false, false},
    {"targetingType", "targetingType", false, false},
    {"startDate", "startDate", false, true},
    {"endDate", "endDate", false, true},
    {"biddingStrategy", "biddingStrategy", false, true},
    {"placementBidding", "placements", false, false},
};
constexpr FieldSpec kAdGroupFields[] = {{"name", "name", false, true},
                                        {"state", "state", false, true},
                                        {"defaultBid", "defaultBid", true, true}};
// Keywords and product targets share these fields.
constexpr FieldSpec kBidFields[] = {{"state", "state", false, true}, {"bid", "bid", true, true}};

struct ChildKind {
  const char *kind;     // as the API names it
  const char *list_key; // member of the snapshot data
  se::Kind store_kind;
  const char *platform_id_key; // member of the record holding Amazon's id
};
constexpr ChildKind kChildren[] = {
    {"adGroup", "adGroups", se::Kind::AdGroup, "amazonAdGroupId"},
    {"keyword", "keywords", se::Kind::Keyword, "amazonKeywordId"},
    {"productTarget", "productTargets", se::Kind::Target, "amazonTargetId"},
};


// Any kind other than campaign or adGroup gets kBidFields.
std::vector<FieldSpec> specs_of(const std::string &kind) {
  if (kind == "campaign")
    return {std::begin(kCampaignFields), std::end(kCampaignFields)};
  if (kind == "adGroup")
    return {std::begin(kAdGroupFields), std::end(kAdGroupFields)};
  return {std::begin(kBidFields), std::end(kBidFields)};
}

Json opt_text(const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); }

// Any field not named below, which in kCampaignFields is only placementBidding, yields the
// placements passed in.
Json campaign_value(const sc::Row &r, const std::string &field, const Json &placements) {
  if (field == "campaignName")
    return r.name;
  if (field == "status")
    return r.status;
  if (field == "budgetAmount")
    return store::ads::money(r.budget);
  if (field == "budgetType")
    return r.budget_type;
  if (field == "targetingType")
    return r.targeting_type;
  if (field == "startDate")
    return opt_text(r.start_date);
  if (field == "endDate")
    return opt_text(r.end_date);
  if (field == "biddingStrategy")
    return opt_text(r.bidding_strategy);
  return placements;
}

// The value a restore would write. A saved money number becomes cents, rounded to the nearest
// (12.34 gives 1234). Everything else stays as saved.
Json target_of(const FieldSpec &f, const Json &saved) {
  if (f.money && saved.is_number())
    return static_cast<std::int64_t>(std::llround(saved.get<double>() * 100.0));
  return saved;
}

std::string lower(std::string s) {
  for (char &ch : s)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// A keyword's name carries its match type, e.g. "red shoes (exact)".
Json child_name(const std::string &kind, const Json &rec) {
  if (kind == "adGroup")
    return rec.value("name", "");
  if (kind == "keyword")
    return rec.value("keywordText", "") + " (" + rec.value("matchType", "") + ")";
  return rec.value("targetValue", "");
}

} // namespace

// Child kinds keep their own name; any other kind, campaign included, maps to "campaign".
const char *platform_kind(const std::string &kind) {
  for (const ChildKind &k : kChildren)
    if (kind == k.kind)
      return k.kind; // Amazon uses the same names for the children
  return "campaign";
}

// The first 24 hex characters of SHA-256 over "field=" plus the compact JSON value. It differs
// whenever the field or its value differs.
std::string digest(const std::string &field, const Json &value) {
  return crypto::sha256_hex(field + "=" + value.dump()).substr(0, 24);
}

// Amazon holds these money fields as integer cents, so they are shown as money, like the server's
// values. Other values pass through unchanged.
Json shown(const std::string &platform_key, const Json &v) {
  if ((platform_key == "budgetAmount" || platform_key == "bid" || platform_key == "defaultBid") &&
      v.is_number_integer())
    return store::ads::money(v.get<std::int64_t>());
  return v;
}

// Only the campaign's placements come from Amazon, and they are null when Amazon has no record.
// Every other value comes from the server's records.
Json capture(store::Connection &c, const sim::Platform &platform, std::int64_t enterprise_id,
             const sc::Row &r) {
  const auto amazon = platform.read("campaign", r.platform_id);
  const Json placements =
      amazon && amazon->data.contains("placements") ? amazon->data["placements"] : Json(nullptr);
  Json d = Json::object();
  for (const FieldSpec &f : kCampaignFields)
    d[f.field] = campaign_value(r, f.field, placements);
  d["sourceUpdatedAt"] = store::ads::version_text(r.updated_at);
  se::Filter filter;
  filter.enterprise_id = enterprise_id;
  filter.campaign_id = r.id;
  for (const ChildKind &k : kChildren) {
    Json out = Json::array();
    for (const Json &rec : se::list(c, k.store_kind, filter)) {
      if (lower(rec.value("state", "")) == "archived")
        continue; // nothing of an archived object can be restored
      // Each child keeps only its id, name, adGroupId, and those fields of specs_of that the
      // record actually has.
      Json kept = {{"id", rec["id"]}, {"name", child_name(k.kind, rec)}};
      if (rec.contains("adGroupId"))
        kept["adGroupId"] = rec["adGroupId"];
      for (const FieldSpec &f : specs_of(k.kind))
        if (rec.contains(f.field))
          kept[f.field] = rec[f.field];
      out.push_back(std::move(kept));
    }
    d[k.list_key] = std::move(out);
  }
  return d;
}

// Points into this Preview and is valid only while the Preview lives. It returns null when no
// entity matches the kind and id.
const EntityDiff *Preview::entity(const std::string &kind, const std::string &id) const {
  if (kind == "campaign")
    return id == campaign.id ? &campaign : nullptr;
  for (const EntityDiff &e : children)
    if (e.kind == kind && e.id == id)
      return &e;
  return nullptr;
}

std::optional<Preview> preview(store::Connection &c, const sim::Platform &platform,
                               std::int64_t enterprise_id, const store::snapshots::Snapshot &s) {
  // A snapshot without a campaign, or one whose campaign no longer exists, gives no preview.
  if (!s.campaign_id)
    return std::nullopt;
  const auto r = sc::find(c, enterprise_id, *s.campaign_id);
  if (!r)
    return std::nullopt;
  Preview p;
  p.campaign_id = std::to_string(r->id);
  p.campaign_name = r->name;
  p.expected_version = store::ads::version_text(r->updated_at);
  p.account_usable = r->account_usable;
  const bool campaign_archived = r->status == "archived";

  // The server's children now, and Amazon's copy of the campaign and of every saved child that
  // still exists, in one read.
  se::Filter filter;
  filter.enterprise_id = enterprise_id;
  filter.campaign_id = r->id;
  std::map<std::string, std::map<std::string, Json>> now; // by kind, then id
  // The campaign's key comes first, then one for each saved child still on the server, using the
  // Amazon id from its record ("" when absent). Children gone from the server get no key, and so
  // no Amazon copy.
  std::vector<std::pair<std::string, std::string>> keys = {{"campaign", r->platform_id}};
  for (const ChildKind &k : kChildren) {
    // Kinds the snapshot does not hold as an array are neither listed nor compared.
    if (!s.data.contains(k.list_key) || !s.data[k.list_key].is_array())
      continue;
    auto &mine = now[k.kind];
    for (Json &rec : se::list(c, k.store_kind, filter))
      mine.emplace(rec["id"].get<std::string>(), std::move(rec));
    for (const Json &saved : s.data[k.list_key])
      if (const auto it = mine.find(saved.value("id", "")); it != mine.end())
        keys.emplace_back(k.kind, it->second.value(k.platform_id_key, ""));
  }
  // Keyed as kind '/' Amazon id, so equal ids of different kinds do not collide.
  std::unordered_map<std::string, domain::PlatformEntity> copies; // by kind '/' Amazon id
  for (domain::PlatformEntity &e : platform.read_many(keys))
    copies.emplace(e.kind + '/' + e.platform_id, std::move(e));
  auto copy_of = [&](const std::string &kind,
                     const std::string &id) -> const domain::PlatformEntity * {
    const auto it = copies.find(kind + '/' + id);
    return it == copies.end() ? nullptr : &it->second;
  };

  const domain::PlatformEntity *amazon = copy_of("campaign", r->platform_id);
  const Json placements =
      amazon && amazon->data.contains("placements") ? amazon->data["placements"] : Json(nullptr);
  p.campaign = {"campaign", p.campaign_id, r->name, true, p.expected_version, {}};
  for (const FieldSpec &f : kCampaignFields) {
    if (!s.data.contains(f.field))
      continue; // older snapshots hold fewer fields
    FieldRow row;
    row.field = f.field;
    row.platform_key = f.platform_key;
    row.current = campaign_value(*r, f.field, placements);
    row.saved = s.data[f.field];
    row.amazon = amazon && amazon->data.contains(f.platform_key)
                     ? shown(f.platform_key, amazon->data[f.platform_key])
                     : Json(nullptr);
    row.changed = row.current != row.saved;
    // The version is taken from the current value, not the saved one.
    row.version = digest(f.field, row.current);
    row.target = target_of(f, row.saved);
    // Reasons are tried in this order and only the first one applies. A money field saved as a
    // non-number cannot become cents.
    if (campaign_archived)
      row.reason = kReasonCampaignArchived;
    else if (!f.supported)
      row.reason = kReasonUnsupported;
    else if (f.field == std::string("status") && row.saved == "archived")
      row.reason = kReasonArchiveRestore;
    else if (f.money && !row.saved.is_number())
      row.reason = kReasonUnsupported;
    // A row is restorable exactly when it has no reason, whether or not it changed.
    row.restorable = row.reason.empty();
    p.campaign.rows.push_back(std::move(row));
  }

  for (const ChildKind &k : kChildren) {
    if (!s.data.contains(k.list_key) || !s.data[k.list_key].is_array())
      continue;
    const auto &mine = now[k.kind];
    for (const Json &saved : s.data[k.list_key]) {
      EntityDiff e;
      e.kind = k.kind;
      e.id = saved.value("id", "");
      e.name = saved.value("name", "");
      const auto it = mine.find(e.id);
      e.exists = it != mine.end();
      const domain::PlatformEntity *seen = nullptr;
      bool archived = false;
      if (e.exists) {
        // A child's version is its record's updatedAt.
        e.version = it->second.value("updatedAt", "");
        archived = lower(it->second.value("state", "")) == "archived";
        seen = copy_of(k.kind, it->second.value(k.platform_id_key, ""));
      }
      for (const FieldSpec &f : specs_of(k.kind)) {
        // Fields missing from the saved child are skipped. So are money fields saved as null.
        if (!saved.contains(f.field) || (f.money && saved[f.field].is_null()))
          continue; // negatives and Brands ad groups have no bid
        FieldRow row;
        row.field = f.field;
        row.platform_key = f.platform_key;
        row.current = e.exists ? it->second.value(f.field, Json(nullptr)) : Json(nullptr);
        row.saved = saved[f.field];
        row.amazon = seen && seen->data.contains(f.platform_key)
                         ? shown(f.platform_key, seen->data[f.platform_key])
                         : Json(nullptr);
        row.changed = row.current != row.saved;
        row.version = digest(f.field, row.current);
        row.target = target_of(f, row.saved);
        // The child reasons take priority in this order: archived campaign, missing entity,
        // archived entity, then restoring an archived state.
        if (campaign_archived)
          row.reason = kReasonCampaignArchived;
        else if (!e.exists)
          row.reason = kReasonEntityGone;
        else if (archived)
          row.reason = kReasonEntityArchived;
        else if (f.field == std::string("state") && row.saved == "archived")
          row.reason = kReasonArchiveRestore;
        row.restorable = row.reason.empty();
        e.rows.push_back(std::move(row));
      }
      p.children.push_back(std::move(e));
    }
  }
  return p;
}

namespace {

using namespace json_append;

// Invalid UTF-8 is replaced rather than thrown on, and non-ASCII text is written as is.
void append_json(std::string &out, const Json &v) {
  out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Each row's keys are written in alphabetical order, and an empty reason is written as null.
void append_rows(std::string &out, const std::vector<FieldRow> &rows) {
  out += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FieldRow &r = rows[i];
    if (i > 0)
      out += ',';
    bool first = true;
    out += '{';
    key(out, first, "amazon");
    append_json(out, r.amazon);
    key(out, first, "changed");
    out += r.changed ? "true" : "false";
    key(out, first, "current");
    append_json(out, r.current);
    key(out, first, "field");
    append_string(out, r.field);
    key(out, first, "reason");
    if (r.reason.empty())
      out += "null";
    else
      append_string(out, r.reason);
    key(out, first, "restorable");
    out += r.restorable ? "true" : "false";
    key(out, first, "saved");
    append_json(out, r.saved);
    key(out, first, "version");
    append_string(out, r.version);
    out += '}';
  }
  out += ']';
}

} // namespace

std::string preview_text(const Preview &p, const std::string &snapshot_id) {
  std::string out;
  // A rough size guess: 256 bytes per campaign row, and three times that per child.
  out.reserve(256 * (p.campaign.rows.size() + p.children.size() * 3));
  bool first = true;
  out += '{';
  key(out, first, "accountUsable");
  out += p.account_usable ? "true" : "false";
  key(out, first, "campaignId");
  append_string(out, p.campaign_id);
  key(out, first, "campaignName");
  append_string(out, p.campaign_name);
  key(out, first, "entities");
  out += '[';
  for (std::size_t i = 0; i < p.children.size(); ++i) {
    const EntityDiff &e = p.children[i];
    if (i > 0)
      out += ',';
    // Each entity object has its own first-key flag, separate from the outer object's.
    bool f = true;
    out += '{';
    key(out, f, "entityId");
    append_string(out, e.id);
    key(out, f, "entityKind");
    append_string(out, e.kind);
    key(out, f, "exists");
    out += e.exists ? "true" : "false";
    key(out, f, "name");
    append_string(out, e.name);
    key(out, f, "rows");
    append_rows(out, e.rows);
    out += '}';
  }
  out += ']';
  // The campaign's EntityDiff contributes only its rows; its version appears as expectedVersion.
  key(out, first, "expectedVersion");
  append_string(out, p.expected_version);
  key(out, first, "rows");
  append_rows(out, p.campaign.rows);
  key(out, first, "snapshotId");
  append_string(out, snapshot_id);
  out += '}';
  return out;
}

} // namespace talvex::api::snapshot
