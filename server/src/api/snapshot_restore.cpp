/*
 * Restores fields of a campaign and its ad groups, keywords and product targets to a snapshot's
 * values, and later settles restores whose outcome was left open. restore checks each requested
 * item against a fresh preview and records the restore as pending. It then sends one change per
 * entity through change::Runner, kind by kind with the campaign first, and stores each item's
 * outcome. reconcile takes the items still pending or unknown, settles any open change, reads
 * Amazon's copy of each entity, marks each item by whether Amazon holds its target, and pulls
 * Amazon's values into the local copy. Both write the restore row's status, items and field lists,
 * which summarise fills; history_json renders a stored restore.
 */
#include "api/snapshot_restore.hpp"

#include <map>
#include <set>

#include "api/bulk_items.hpp"
#include "api/campaign_changes.hpp"
#include "api/snapshot_fields.hpp"
#include "change/http_change.hpp"
#include "http/services.hpp"
#include "http/write_safety.hpp"
#include "store/ads_entities.hpp"
#include "store/ads_store.hpp"
#include "store/audit_log.hpp"

namespace talvex::api::snapshot {
namespace {

namespace sc = store::campaigns;
namespace se = store::entities;
using http::ApiError;

// Order in which restore sends one batch per kind; reconcile does not use it and walks its groups
// in map order.
constexpr const char *kKindOrder[] = {"campaign", "adGroup", "keyword", "productTarget"};
// Upper bound for the items form, enforced in choices_of; the error text there repeats the number.
constexpr std::size_t kMaxItems = 5000;

// Any kind other than adGroup or keyword maps to Target, including "campaign" or unknown text, so
// callers branch on campaign before calling it.
se::Kind store_kind(const std::string &kind) {
  return kind == "adGroup"   ? se::Kind::AdGroup
         : kind == "keyword" ? se::Kind::Keyword
                             : se::Kind::Target;
}

// The campaign's business fields as the change path loads, audits and returns them: the budget
// goes through store::ads::money, and a missing strategy or date becomes null.
Json campaign_business(const sc::Row &r) {
  return {{"campaignName", r.name},
          {"status", r.status},
          {"budgetAmount", store::ads::money(r.budget)},
          {"budgetType", r.budget_type},
          {"biddingStrategy", r.bidding_strategy ? Json(*r.bidding_strategy) : Json(nullptr)},
          {"startDate", r.start_date ? Json(*r.start_date) : Json(nullptr)},
          {"endDate", r.end_date ? Json(*r.end_date) : Json(nullptr)}};
}

// The change path's description of restoring an entity's fields; the audit entry's afterData
// names the snapshot.
change::EntityOps restore_ops(const std::string &kind, std::int64_t enterprise,
                              const std::string &snapshot_name, bool draft) {
  change::EntityOps o;
  o.entity_kind = kind;
  o.action = draft ? "snapshot_restore_draft" : "snapshot_restore";
  // Campaigns go through the campaign store and their own archived check; every other kind goes
  // through the generic entity store with the kind chosen once by store_kind.
  if (kind == "campaign") {
    o.load = [enterprise](store::Connection &c,
                          const change::Item &i) -> std::optional<change::Current> {
      // An id that does not parse is treated like an id with no row: the runner gets no current
      // state.
      const auto id = store::ads::parse_local_id(i.entity_id);
      const auto r = id ? sc::find(c, enterprise, *id) : std::nullopt;
      if (!r)
        return std::nullopt;
      return change::Current{store::ads::version_text(r->updated_at), campaign_business(*r),
                             r->platform_id, r->account_id};
    };
    // An archived campaign is refused with 409 before anything is sent.
    o.check = [](const change::Current &cur, const change::Item &) {
      if (cur.business.value("status", "") == "archived")
        throw ApiError(409, "campaign_archived", "archived campaigns cannot be changed");
    };
    o.store = [enterprise, snapshot_name](store::Connection &c, const change::Current &,
                                          const change::Item &i, const sim::PlatformResult &) {
      const auto r = sc::find(c, enterprise, *store::ads::parse_local_id(i.entity_id));
      if (!r)
        throw std::runtime_error("the campaign disappeared during its restore");
      // The request is keyed by Amazon's member names, so fields_from_platform turns it back into
      // campaign fields before the local update.
      const sc::Row now = sc::update(c, *r, sc::fields_from_platform(i.request), store::now_ms());
      Json after = campaign_business(now);
      // The audit copy names the snapshot; the record returned beside it does not carry this key.
      after["snapshotName"] = snapshot_name;
      return change::Stored{"", store::ads::version_text(now.updated_at), after,
                            campaign_change::record(now)};
    };
  } else {
    const se::Kind k = store_kind(kind);
    o.load = [enterprise, k](store::Connection &c,
                             const change::Item &i) -> std::optional<change::Current> {
      const auto id = store::ads::parse_local_id(i.entity_id);
      const auto row = id ? se::find(c, k, enterprise, *id) : std::nullopt;
      if (!row)
        return std::nullopt;
      return change::Current{row->version, row->record, row->platform_id, row->account_id};
    };
    // The state is lowered first, so "ARCHIVED" and "archived" are both refused; the campaign
    // check compares status exactly.
    o.check = [](const change::Current &cur, const change::Item &) {
      std::string st = cur.business.value("state", "");
      for (char &ch : st)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (st == "archived")
        throw ApiError(409, "entity_archived", "archived objects cannot be changed");
    };
    o.store = [enterprise, k, snapshot_name](store::Connection &c, const change::Current &,
                                             const change::Item &i, const sim::PlatformResult &) {
      // The platform-keyed request is handed to se::update as the members to change.
      const auto row = se::update(c, k, enterprise, *store::ads::parse_local_id(i.entity_id),
                                  i.request, store::now_ms());
      Json after = row.record;
      after["snapshotName"] = snapshot_name;
      return change::Stored{"", row.version, after, row.record};
    };
  }
  // An unusable account turns the restore into a draft: the draft call replaces Amazon's update
  // call, and items confirmed this way are not marked platformConfirmed.
  o.call = draft ? bulk::draft_call() : bulk::update_call(platform_kind(kind));
  o.observe = bulk::observe_call(platform_kind(kind));
  return o;
}

// Campaign fields are labelled bare, others as kind.field, e.g. kind "keyword" and field "state"
// give "keyword.state".
std::string label(const Json &item) {
  const std::string kind = item.value("entityKind", "");
  const std::string field = item.value("field", "");
  return kind == "campaign" ? field : kind + "." + field;
}

// Fills the restore's field lists from its items.
void summarise(store::snapshots::Restore &r) {
  // Labels omit the entity id, so two keywords restoring the same field collapse into one label;
  // the sets keep first-seen order without repeats.
  std::set<std::string> seen_pushed, seen_local;
  r.pushed_fields = Json::array();
  r.local_only_fields = Json::array();
  for (const Json &i : r.items) {
    if (i.value("status", "") != "confirmed")
      continue;
    const std::string l = label(i);
    // Items confirmed by a draft call have platformConfirmed false and land in local_only_fields.
    if (i.value("platformConfirmed", false)) {
      if (seen_pushed.insert(l).second)
        r.pushed_fields.push_back(l);
    } else if (seen_local.insert(l).second) {
      r.local_only_fields.push_back(l);
    }
  }
}

// The answer form of stored items: message defaults to null, and changeId and observed appear only
// when set.
Json answer_items(const Json &items) {
  Json out = Json::array();
  for (const Json &i : items) {
    Json a = {{"entityKind", i["entityKind"]},
              {"entityId", i["entityId"]},
              {"field", i["field"]},
              {"status", i["status"]},
              {"platformConfirmed", i.value("platformConfirmed", false)},
              {"message", i.value("message", Json(nullptr))}};
    if (i.contains("changeId"))
      a["changeId"] = std::to_string(i["changeId"].get<std::int64_t>());
    // observed is written only by reconcile, so restore's own answer never carries it.
    if (i.contains("observed"))
      a["observed"] = i["observed"];
    out.push_back(std::move(a));
  }
  return out;
}

struct Choice {
  std::string kind, id, field;
  std::optional<std::string> version;
};

// Two request forms: items names any entity and may carry a per-item version; fields names
// campaign fields only.
std::vector<Choice> choices_of(const Json &body, const Preview &p) {
  std::vector<Choice> out;
  if (body.contains("items")) {
    const Json &items = body["items"];
    // The items array must be non-empty and hold at most kMaxItems entries.
    if (!items.is_array() || items.empty() || items.size() > kMaxItems)
      throw ApiError(400, "invalid_field", "items holds 1 to 5000 fields to restore",
                     {{"field", "items"}});
    for (const Json &i : items) {
      if (!i.is_object())
        throw ApiError(400, "invalid_field", "each item is an object", {{"field", "items"}});
      Choice ch;
      ch.kind = http::field::string(i, "entityKind", 32);
      ch.id = http::field::string(i, "entityId", 64);
      ch.field = http::field::string(i, "field", 64);
      ch.version = http::field::string(i, "expectedVersion", 64);
      out.push_back(std::move(ch));
    }
    return out;
  }
  if (!body.contains("fields") || !body["fields"].is_array() || body["fields"].empty())
    throw ApiError(400, "invalid_field", "send the fields to restore", {{"field", "fields"}});
  for (const Json &f : body["fields"]) {
    if (!f.is_string())
      throw ApiError(400, "invalid_field", "fields are names", {{"field", "fields"}});
    // The fields form carries no per-field version; the campaign's version was already checked in
    // restore.
    out.push_back({"campaign", p.campaign_id, f.get<std::string>(), std::nullopt});
  }
  return out;
}

// Linear scan returning the first row with that field name, or nullptr when the entity has none.
const FieldRow *row_of(const EntityDiff &e, const std::string &field) {
  for (const FieldRow &r : e.rows)
    if (r.field == field)
      return &r;
  return nullptr;
}

// The entity's current Amazon id, when it still exists here.
std::optional<std::string> platform_id_of(store::Connection &c, const std::string &kind,
                                          std::int64_t enterprise, const std::string &id) {
  // Nothing when the id does not parse or no row of the enterprise has it.
  const auto local = store::ads::parse_local_id(id);
  if (!local)
    return std::nullopt;
  if (kind == "campaign") {
    const auto r = sc::find(c, enterprise, *local);
    return r ? std::optional(r->platform_id) : std::nullopt;
  }
  const auto row = se::find(c, store_kind(kind), enterprise, *local);
  return row ? std::optional(row->platform_id) : std::nullopt;
}

// The local copy takes Amazon's values of the restored members; audited as a reconciliation.
void follow_amazon(store::Connection &c, const change::Actor &actor, const std::string &kind,
                   std::int64_t enterprise, const std::string &id, const Json &amazon,
                   const std::vector<std::string> &keys) {
  // reconcile calls this only after platform_id_of found the entity, which needed the same id to
  // parse.
  const std::int64_t local = *store::ads::parse_local_id(id);
  if (kind == "campaign") {
    if (const auto r = sc::find(c, enterprise, local))
      campaign_change::adopt_platform(c, *r, amazon, actor, "snapshot_reconcile");
    return;
  }
  const auto row = se::find(c, store_kind(kind), enterprise, local);
  if (!row)
    return;
  Json changes = Json::object();
  // shown turns Amazon's member into the API form before comparing it with the local record, while
  // the change keeps Amazon's raw value, in the platform-keyed form se::update is also given by
  // the change path.
  for (const std::string &k : keys)
    if (amazon.contains(k) && shown(k, amazon[k]) != row->record.value(k, Json(nullptr)))
      changes[k] = amazon[k];
  // When the local copy already agrees, nothing is written and no audit entry is added.
  if (changes.empty())
    return;
  const auto after = se::update(c, store_kind(kind), enterprise, local, changes, store::now_ms());
  store::AuditEntry e;
  e.company_id = actor.company_id;
  e.account_id = row->account_id;
  e.target_kind = kind;
  e.entity_kind = kind;
  e.entity_id = id;
  e.action = "snapshot_reconcile";
  e.source = std::string(change::source_name(actor.source));
  e.result = "reconciled";
  e.performed_at = store::now_ms();
  e.performed_by = actor.name;
  e.user_id = actor.user_id;
  // The audit keeps the record before and after the reconciliation, under action
  // snapshot_reconcile and result reconciled.
  e.before = row->record;
  e.after = after.record;
  store::insert_audit_entry(c, e);
}

} // namespace

Json restore(http::Ctx &c, const store::snapshots::Snapshot &s, const Json &body) {
  auto &svc = c.services;
  const std::int64_t enterprise = c.auth().org_id;
  const sim::Platform platform(svc.db, svc.faults);
  // The preview is rebuilt in a read transaction, so every check below compares with the current
  // state, not with the one the caller previewed.
  const auto p =
      svc.db.read([&](store::Connection &db) { return preview(db, platform, enterprise, s); });
  if (!p)
    throw ApiError(404, "campaign_not_found", "the snapshot's campaign no longer exists");
  if (!body.contains("items")) // the whole-campaign form checks the campaign's version
    http::write_safety::require_expected_version(body, p->expected_version, "expectedVersion",
                                                 "campaign");
  const std::vector<Choice> choices = choices_of(body, *p);

  store::snapshots::Restore r;
  r.enterprise_id = enterprise;
  r.account_id = s.account_id;
  r.snapshot_id = s.id;
  r.campaign_id = *s.campaign_id;
  r.status = "pending";
  r.user_id = c.auth().user_id;
  r.performed_at = store::now_ms();
  // Items to send, per entity (campaign first, then children in preview order).
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> groups;
  std::set<std::tuple<std::string, std::string, std::string>> distinct;
  // Each (kind, id, field) may appear once; a repeat rejects the whole request before anything is
  // recorded.
  for (const Choice &ch : choices) {
    if (!distinct.insert({ch.kind, ch.id, ch.field}).second)
      throw ApiError(400, "duplicate_item", "a field is named twice", {{"field", ch.field}});
    const EntityDiff *e = p->entity(ch.kind, ch.id);
    const FieldRow *row = e ? row_of(*e, ch.field) : nullptr;
    // Unknown entities and fields, unrestorable fields and unchanged fields reject the whole
    // request; only a stale version is recorded per item.
    if (!row)
      throw ApiError(422, "unknown_field",
                     "the snapshot holds no field " + ch.field + " of that " + ch.kind,
                     {{"field", ch.field}, {"entityKind", ch.kind}, {"entityId", ch.id}});
    Json item = {{"entityKind", ch.kind}, {"entityId", ch.id},
                 {"field", ch.field},     {"platformKey", row->platform_key},
                 {"target", row->target}, {"platformConfirmed", false},
                 {"message", nullptr}};
    // The version check runs first, so a field changed since the preview is skipped even if it is
    // now unrestorable or unchanged.
    if (ch.version && *ch.version != row->version) {
      item["status"] = "skipped_changed";
      item["message"] = "changed since the preview";
    } else if (!row->restorable) {
      throw ApiError(422, "field_not_restorable", ch.field + ": " + row->reason,
                     {{"field", ch.field},
                      {"entityKind", ch.kind},
                      {"entityId", ch.id},
                      {"reason", row->reason}});
    } else if (!row->changed) {
      throw ApiError(422, "field_unchanged", ch.field + " already holds the snapshot's value",
                     {{"field", ch.field}, {"entityKind", ch.kind}, {"entityId", ch.id}});
    } else {
      item["status"] = "pending";
      // Groups hold indexes into r.items so outcomes can be written back to the items of each
      // entity.
      groups[{ch.kind, ch.id}].push_back(r.items.size());
    }
    r.items.push_back(std::move(item));
  }
  const change::Actor actor = change::actor_of(c);
  r.performed_by = actor.name;
  // Recorded before Amazon is asked: an interruption leaves a pending, reconcilable entry.
  r.id =
      svc.db.write([&](store::Connection &db) { return store::snapshots::insert_restore(db, r); });

  // Preview marks whether the account can be used; if not, every change goes to the draft call.
  const bool draft = !p->account_usable;
  try {
    for (const char *kind : kKindOrder) {
      std::vector<change::Item> items;
      std::vector<const std::vector<std::size_t> *> members;
      for (const auto &[key, indexes] : groups) {
        if (key.first != kind)
          continue;
        change::Item it;
        it.entity_id = key.second;
        for (std::size_t i : indexes)
          it.request[r.items[i]["platformKey"].get<std::string>()] = r.items[i]["target"];
        // The entity's version from the preview guards the claim, so a change after the preview
        // comes back as version_conflict.
        it.expected_version = p->entity(key.first, key.second)->version;
        items.push_back(std::move(it));
        members.push_back(&indexes);
      }
      if (items.empty())
        continue;
      const change::EntityOps ops = restore_ops(kind, enterprise, s.name, draft);
      change::Runner runner(svc.db, svc.faults, ops, actor);
      // Outcomes come in the order of items, so outcomes[n] belongs to the entity whose indexes
      // are members[n].
      const std::vector<change::Outcome> outcomes = runner.apply_each(items);
      for (std::size_t n = 0; n < outcomes.size(); ++n) {
        const change::Outcome &o = outcomes[n];
        for (std::size_t i : *members[n]) {
          Json &item = r.items[i];
          switch (o.status) {
          case change::Outcome::Status::Succeeded:
            item["status"] = "confirmed";
            item["platformConfirmed"] = !draft;
            break;
          case change::Outcome::Status::Unknown:
            item["status"] = "unknown";
            // The open change's id is kept so reconcile can settle it before reading Amazon.
            item["changeId"] = o.change_id;
            item["message"] = o.message;
            break;
          case change::Outcome::Status::Failed:
            // A colleague's change between the preview check and the claim: the entity moved on.
            item["status"] = o.code == "version_conflict" ? "skipped_changed" : "failed";
            item["message"] =
                o.code == "version_conflict" ? "changed since the preview" : o.message;
            break;
          }
        }
      }
    }

  } catch (const std::exception &e) {
    // Something broke after Amazon may have been asked: whatever is still pending is unknown and
    // the answer is kept under the key, so a retry never sends it again.
    for (Json &item : r.items)
      if (item["status"] == "pending") {
        // Only items still pending are touched; items of kinds already sent keep their outcomes.
        item["status"] = "unknown";
        item["message"] = std::string("the restore stopped: ") + e.what();
      }
  }

  bool unknown = false, confirmed = false;
  for (const Json &i : r.items) {
    unknown = unknown || i["status"] == "unknown";
    confirmed = confirmed || i["status"] == "confirmed";
  }
  // Any unknown item wins; otherwise one confirmed item is enough, e.g. confirmed plus
  // skipped_changed gives "confirmed", while all skipped gives "failed".
  r.status = unknown ? "unknown" : confirmed ? "confirmed" : "failed";
  summarise(r);
  svc.db.write([&](store::Connection &db) { store::snapshots::update_restore(db, r); });
  return {
      {"restoreId", std::to_string(r.id)}, {"status", *r.status}, {"items", answer_items(r.items)}};
}

// Settles a restore left pending or unknown by comparing Amazon's current values with each open
// item's target; items already settled keep their status.
Json reconcile(http::Ctx &c, const store::snapshots::Snapshot &s, store::snapshots::Restore r) {
  http::write_safety::require_confirmed(c.body_or_empty());
  // Settled restores are refused with 409 and stay as they are.
  if (!r.status || (*r.status != "pending" && *r.status != "unknown"))
    throw ApiError(409, "restore_settled", "only pending or unknown restores are reconciled",
                   {{"status", r.status ? Json(*r.status) : Json(nullptr)}});
  auto &svc = c.services;
  const std::int64_t enterprise = c.auth().org_id;
  const change::Actor actor = change::actor_of(c);
  const sim::Platform platform(svc.db, svc.faults);

  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < r.items.size(); ++i) {
    const std::string st = r.items[i].value("status", "");
    if (st == "unknown" || st == "pending")
      groups[{r.items[i].value("entityKind", ""), r.items[i].value("entityId", "")}].push_back(i);
  }
  // With no open items the loop is skipped and the restore becomes reconciled_match.
  bool all_match = true;
  for (const auto &[key, indexes] : groups) {
    const auto &[kind, id] = key;
    // An open change is settled from Amazon's state first; nothing is sent.
    for (std::size_t i : indexes) {
      // restore sent one change per entity, so every open item of an entity shares the same
      // changeId; one reconcile covers them all.
      if (!r.items[i].contains("changeId"))
        continue;
      const change::EntityOps ops = restore_ops(kind, enterprise, s.name, false);
      try {
        change::Runner(svc.db, svc.faults, ops, actor)
            .reconcile(r.items[i]["changeId"].get<std::int64_t>());
      } catch (const ApiError &) {
        // settled meanwhile (e.g. by the campaign list's check): Amazon's copy decides below
      }
      break; // one change per entity
    }
    const auto pid = svc.db.read(
        [&](store::Connection &db) { return platform_id_of(db, kind, enterprise, id); });
    // An entity gone locally or unreadable on Amazon yields no copy, and all of its items fail.
    const auto seen = pid ? platform.read(platform_kind(kind), *pid) : std::nullopt;
    std::vector<std::string> keys;
    for (std::size_t i : indexes) {
      Json &item = r.items[i];
      const std::string k = item.value("platformKey", "");
      keys.push_back(k);
      const Json amazon = seen && seen->data.contains(k) ? seen->data[k] : Json(nullptr);
      // The comparison uses the target in Amazon's form, the value that was sent.
      const bool match = seen && amazon == item["target"];
      // observed is the API form of Amazon's member, or of null when Amazon lacks it.
      item["observed"] = shown(k, amazon);
      item["status"] = match ? "confirmed" : "failed";
      item["platformConfirmed"] = match;
      item["message"] = match ? Json(nullptr) : Json("not applied on Amazon");
      all_match = all_match && match;
    }
    // The local copy follows Amazon only when Amazon's copy was read, whether or not the items
    // matched.
    if (seen)
      svc.db.write([&](store::Connection &db) {
        follow_amazon(db, actor, kind, enterprise, id, seen->data, keys);
      });
  }
  // One unmatched item makes the whole restore reconciled_different.
  r.status = all_match ? "reconciled_match" : "reconciled_different";
  summarise(r);
  svc.db.write([&](store::Connection &db) { store::snapshots::update_restore(db, r); });
  return {{"status", *r.status}, {"items", answer_items(r.items)}};
}

// A restore as a history entry: ids as text, time in ISO 8601, and the snapshot id null when
// unset.
Json history_json(const store::snapshots::Restore &r) {
  Json after = {
      {"snapshotId", r.snapshot_id ? Json(std::to_string(*r.snapshot_id)) : Json(nullptr)},
      {"pushedFields", r.pushed_fields},
      {"localOnlyFields", r.local_only_fields},
      {"items", answer_items(r.items)}};
  if (r.status)
    after["status"] = *r.status;
  // entityId is the restore's campaign id, and an empty performer is answered as null.
  return {{"id", std::to_string(r.id)},
          {"performedAt", store::iso8601(r.performed_at)},
          {"entityId", std::to_string(r.campaign_id)},
          {"performedBy", r.performed_by.empty() ? Json(nullptr) : Json(r.performed_by)},
          {"afterData", std::move(after)}};
}

} // namespace talvex::api::snapshot
