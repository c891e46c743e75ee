// Demo automation rules, their executions and an operation log of the last 30 days, per active
// account. Every logged change ends at the object's current value, so the log, the records and
// Amazon's copies agree.
#include <cmath>

#include "domain/data_slice.hpp"
#include "store/ads_seed_context.hpp"
#include "store/ads_store.hpp"
#include "store/audit_log.hpp"
#include "store/automation_rules.hpp"

namespace talvex::store::ads {
namespace {

namespace ar = automation;
constexpr std::int64_t kHour = 3600 * 1000;
constexpr std::int64_t kDay = 24 * kHour;

// Guard limits shared by every seeded rule action. Only maxChanges varies between rules.
Json protection(int max_changes = 20) {
  return {{"minClicks", 1},  {"minSpend", 0}, {"cooldownHours", 24}, {"maxChanges", max_changes},
          {"minBid", 0.02},  {"maxBid", 10},  {"maxAdjustmentPct", 20}};
}

Json definition(const std::string &scope, Json filter, Json condition, const std::string &action,
                double value, int max_changes = 20) {
  return {{"scopeKind", scope},
          {"scopeFilter", std::move(filter)},
          {"condition", std::move(condition)},
          {"action", {{"kind", action}, {"params", {{"value", value}, {"protection", protection(max_changes)}}}}}};
}

// The combinator is "all" unless "any" is passed. period_days is the window of days the conditions
// are judged over.
Json conditions(std::initializer_list<Json> list, int days, const char *combinator = "all") {
  return {{"combinator", combinator}, {"conditions", Json(list)}, {"period_days", days}};
}

Json cond(const char *metric, const char *op, double threshold) {
  return {{"metric", metric}, {"operator", op}, {"threshold", threshold}};
}

// Whole currency units for JPY-like currencies, else cents.
std::int64_t round_bid(double hundredths, std::int64_t step) {
  // Rounds to the nearest multiple of step and never goes below one step. With step 100, 1234
  // becomes 1200 and 30 is raised to 100.
  return std::max<std::int64_t>(step, std::llround(hundredths / step) * step);
}

void seed_account(SeedContext &s, const domain::Account &a) {
  const domain::World &w = s.world;
  const std::int64_t company = SeedContext::enterprise(a.enterprise_id);
  // Bids are held in hundredths, so a step of 100 keeps yen bids at whole units.
  const std::int64_t step = a.currency == "JPY" ? 100 : 1;
  std::vector<const domain::Campaign *> campaigns;
  // Only enabled Sponsored Products campaigns of this account take part.
  for (const auto &c : w.campaigns)
    if (c.account_id == a.id && c.status == "enabled" && c.type == domain::AdType::SP)
      campaigns.push_back(&c);
  if (campaigns.empty())
    return;
  // The live rule acts on the last campaign, away from the ones people open first.
  const domain::Campaign &live_campaign = *campaigns.back();
  // Only positive, enabled keywords that have a bid are kept. Every later *k->bid relies on that.
  std::vector<const domain::Keyword *> live_keywords, other_keywords;
  for (const auto &k : w.keywords)
    if (k.account_id == a.id && !k.negative && k.state == "enabled" && k.bid)
      (k.campaign_id == live_campaign.id ? live_keywords : other_keywords).push_back(&k);
  // Executions use other_keywords[0..6] and the log starts at index 7, so accounts with fewer
  // keywords get no automation data at all.
  if (other_keywords.size() < 60)
    return;

  const Json account_filter = {{"accountId", std::to_string(a.id)}};
  Json one = account_filter;
  one["campaignId"] = std::to_string(live_campaign.id);
  Json several = account_filter;
  several["campaignIds"] = Json::array();
  // The multi-campaign filter lists at most the first three campaigns.
  for (std::size_t i = 0; i < campaigns.size() && i < 3; ++i)
    several["campaignIds"].push_back(std::to_string(campaigns[i]->id));

  // Unless a rule says otherwise, it is disabled, in dry-run mode, at version 2 and never run.
  struct Seeded {
    const char *name;
    Json definition;
    bool enabled = false, dry_run = true;
    int version = 2;
    const char *status = nullptr;
  };
  // Order matters: stored[1] is the Scale rule, which the executions use, and the last entry is
  // the live rule. "Older ACoS check" passes a bare condition instead of a combinator group. The
  // live rule alone is enabled, runs outside dry-run mode and allows at most five changes.
  const std::vector<Seeded> rules = {
      {"Launch — new keywords", definition("keyword", account_filter, conditions({cond("acos", "lte", 60)}, 3), "increase_bid", 10), false, true, 2, "dry_run"},
      {"Scale — ACoS above 30 %", definition("keyword", account_filter, conditions({cond("acos", "gt", 30)}, 7), "decrease_bid", 15), false, true, 2, "success"},
      {"Liquidate — spend without orders", definition("campaign", account_filter, conditions({cond("spend", "gt", 50), cond("orders", "eq", 0)}, 7), "pause", 10)},
      {"Trim expensive clicks", definition("keyword", account_filter, conditions({cond("acos", "gt", 45), cond("clicks", "gte", 20)}, 14, "any"), "decrease_bid", 10), false, true, 2, "failed"},
      {"Hold target bid", definition("keyword", account_filter, conditions({cond("ctr", "lt", 0.2)}, 30), "adjust_bid", 0.75), false, true, 2, "error"},
      {"Older ACoS check", definition("keyword", account_filter, cond("acos", "gt", 50), "decrease_bid", 5), false, true, 2, "dry_run"},
      {"Legacy pause rule", definition("ad_group", account_filter, conditions({cond("clicks", "gt", 200), cond("orders", "eq", 0)}, 14), "pause", 10), false, true, 1, nullptr},
      {"Selected campaigns — lower bids", definition("keyword", several, conditions({cond("acos", "gt", 40)}, 7), "decrease_bid", 10), false, true, 2, "success"},
      {"Live — lower bids on the first campaign", definition("keyword", one, conditions({cond("acos", "gt", 35)}, 7), "decrease_bid", 10, 5), true, false, 2, "success"},
  };
  std::vector<ar::Rule> stored;
  for (const Seeded &x : rules) {
    ar::Rule r;
    r.company_id = company;
    r.account_id = a.id;
    r.name = x.name;
    r.definition = x.definition;
    r.enabled = x.enabled;
    r.dry_run = x.dry_run;
    r.version = x.version;
    // Each rule is created 20 days back. The update time adds the rule's index in milliseconds, so
    // update times differ and rise in list order.
    r.created_at = s.now - 20 * kDay;
    r.updated_at = iso8601(s.now - 10 * kDay + static_cast<std::int64_t>(stored.size()));
    if (x.status) {
      // Rules that have a status report their last run at the start of the current hour.
      r.last_run_at = (s.now / kHour) * kHour;
      r.last_run_status = x.status;
    }
    // The id is set before the rule is copied into stored, so later references carry it.
    r.id = ar::insert_rule(s.c, r);
    stored.push_back(r);
  }
  // These references stay valid because stored gets no more elements after this point.
  const ar::Rule &live = stored.back();
  const ar::Rule &scale = stored[1];

  // Executions in every status. Confirmed ones end at the keyword's current bid; the open ones
  // sit on keywords outside the live rule's campaign.
  auto money_of = [](std::int64_t h) { return money(h); };
  struct Exec {
    const domain::Keyword *k;
    const ar::Rule *rule;
    const char *status;
    int hours_ago;
  };
  // All seven executions belong to the Scale rule, one status each, on the first seven other
  // keywords.
  const std::vector<Exec> execs = {
      {other_keywords[0], &scale, "confirmed", 50},       {other_keywords[1], &scale, "reconciled_match", 70},
      {other_keywords[2], &scale, "reconciled_different", 90}, {other_keywords[3], &scale, "failed", 30},
      {other_keywords[4], &scale, "skipped", 30},         {other_keywords[5], &scale, "pending", 5},
      {other_keywords[6], &scale, "unknown", 4},
  };
  std::vector<std::pair<const Exec *, std::int64_t>> execution_ids;
  for (const Exec &x : execs) {
    const std::int64_t bid = *x.k->bid;
    // This is the bid as it stood before a 15% cut that ends at today's bid. With a bid of 85 and
    // step 1, the earlier bid is 100.
    const std::int64_t before = round_bid(bid / 0.85, step);
    ar::Execution e;
    e.company_id = company;
    e.account_id = a.id;
    e.rule_id = x.rule->id;
    e.rule_name = x.rule->name;
    // Execution times fall on hour boundaries, hours_ago before the current hour.
    e.performed_at = (s.now / kHour - x.hours_ago) * kHour;
    e.object_kind = "keyword";
    e.object_id = std::to_string(x.k->id);
    e.object_name = x.k->text;
    e.status = x.status;
    e.before = {{"keywordText", x.k->text}, {"state", "enabled"}, {"bid", money_of(before)}};
    const std::string st = x.status;
    if (st == "confirmed" || st == "reconciled_match") {
      e.patch = {{"bid", money_of(bid)}};
      e.observed = {{"state", "enabled"}, {"bid", money_of(bid)}};
    } else if (st == "reconciled_different") {
      e.patch = {{"bid", money_of(round_bid(bid * 0.9, step))}};
      e.observed = {{"state", "enabled"}, {"bid", money_of(bid)}};
    } else if (st == "skipped") {
      e.patch = Json::object();
      e.reason = "no_change";
    } else {
      e.patch = {{"bid", money_of(round_bid(bid * 0.85, step))}};
      if (st == "failed")
        e.reason = "INVALID_ARGUMENT: the bid is below the marketplace minimum";
      else
        e.before = {{"keywordText", x.k->text}, {"state", "enabled"}, {"bid", money_of(bid)}};
    }
    // rfind at position 0 tests for the "reconciled" prefix. Reconciled executions are reconciled
    // two hours after they ran.
    if (st.rfind("reconciled", 0) == 0)
      e.reconciled_at = e.performed_at + 2 * kHour;
    // The pointer into execs stays valid because execs is neither changed nor freed before the
    // loop below.
    execution_ids.push_back({&x, ar::insert_execution(s.c, e)});
  }

  // The operation log: chains of changes that end at each object's current value.
  auto log = [&](const std::string &kind, std::int64_t id, const char *action, const char *source,
                 std::int64_t at, Json before, Json after, const std::string &by,
                 const char *result = "succeeded") {
    AuditEntry e;
    e.company_id = company;
    e.account_id = a.id;
    e.entity_kind = kind;
    e.entity_id = std::to_string(id);
    e.action = action;
    e.source = source;
    e.result = result;
    e.performed_at = at;
    e.performed_by = by;
    e.before = std::move(before);
    e.after = std::move(after);
    insert_audit_entry(s.c, e);
  };
  // Rule-made changes are logged with their executions below.
  const char *sources[] = {"manual", "manual", "ai"};
  const char *people[] = {"Demo Admin", "Demo Admin", "AI proposal (approved by Demo Admin)"};
  int entries = 0;
  // The check runs per keyword and each keyword adds four entries, so at most 40 keywords give
  // exactly 160 entries.
  for (std::size_t i = 7; i < other_keywords.size() && entries < 160; ++i) {
    const domain::Keyword &k = *other_keywords[i];
    // Four steps, oldest first, the last one landing on today's bid.
    std::int64_t value = round_bid(*k.bid * 1.3, step);
    for (int j = 0; j < 4; ++j) {
      const std::int64_t next = j == 3 ? *k.bid : round_bid(value * 0.93, step);
      const int src = (i + j) % 2 == 0 ? 0 : 2; // rule-made changes come with their executions
      // The four steps fall 28, 21, 14 and 7 days back, each keyword seven minutes earlier than
      // the one before it.
      const std::int64_t at = s.now - (28 - static_cast<std::int64_t>(j) * 7) * kDay - static_cast<std::int64_t>(i) * 7 * 60 * 1000;
      const Json after = {{"keywordText", k.text}, {"state", "enabled"}, {"bid", money_of(next)}};
      log("keyword", k.id, "update_bid", sources[src], at,
          {{"keywordText", k.text}, {"state", "enabled"}, {"bid", money_of(value)}}, after, people[src]);
      value = next;
      ++entries;
    }
  }
  // Campaigns: several fields at once, and the placement record.
  for (std::size_t i = 0; i < campaigns.size() && i < 20; ++i) {
    const domain::Campaign &c = *campaigns[i];
    const std::int64_t at = s.now - static_cast<std::int64_t>(3 + i) * kDay;
    log("campaign", c.id, "update", sources[i % 3], at,
        {{"campaignName", c.name}, {"state", "paused"}, {"budgetAmount", money_of(c.budget * 8 / 10)}, {"biddingStrategy", "legacyForSales"}},
        {{"campaignName", c.name}, {"state", c.status}, {"budgetAmount", money_of(c.budget)}, {"biddingStrategy", c.bidding_strategy}},
        people[i % 3]);
    log("campaign", c.id, "update_placements", "manual", at + kHour,
        {{"campaignName", c.name}, {"placementBidding", {{"top", c.placement_top / 2}, {"restOfSearch", 0}, {"productPage", 0}}}},
        {{"campaignName", c.name}, {"placementBidding", {{"top", c.placement_top}, {"restOfSearch", c.placement_rest}, {"productPage", c.placement_product}}}},
        people[0]);
    entries += 2;
  }
  // Only afterData names the source; and one with no source at all.
  const domain::Campaign &c0 = *campaigns.front();
  // The budget is the same before and after. Only the after data carries a source, and the sync
  // entry that follows has no before data.
  log("campaign", c0.id, "update_budget", "", s.now - 2 * kDay,
      {{"budgetAmount", money_of(c0.budget)}}, {{"budgetAmount", money_of(c0.budget)}, {"source", "automation"}}, "");
  log("campaign", c0.id, "sync", "", s.now - 1 * kDay, nullptr, {{"campaignName", c0.name}}, "");
  // The rules' own history.
  for (const ar::Rule &r : stored) {
    // Each rule is logged as created disabled and in dry-run mode. The live rule then goes live
    // ten days back.
    log("automation_rule", r.id, "create", "manual", r.created_at, nullptr,
        {{"name", r.name}, {"isEnabled", false}, {"dryRun", true}}, people[0]);
    entries += 1;
  }
  log("automation_rule", live.id, "set_live", "manual", s.now - 10 * kDay,
      {{"name", live.name}, {"isEnabled", false}, {"dryRun", true}},
      {{"name", live.name}, {"isEnabled", true}, {"dryRun", false}}, people[0]);
  // The executed attempts, as the runs logged them.
  for (const auto &[x, id] : execution_ids) {
    const std::string st = x->status;
    if (st == "skipped")
      continue;
    // Applied changes end at today's bid; the others asked for a bid that did not land.
    const bool applied = st == "confirmed" || st == "reconciled_match";
    // before and after mirror the values of the matching execution. Changes that did not land
    // record the execution status as their result.
    const std::int64_t now_bid = *x->k->bid;
    const Json before = {{"keywordText", x->k->text}, {"state", "enabled"},
                         {"bid", money_of(applied ? round_bid(now_bid / 0.85, step) : now_bid)}};
    Json after = {{"keywordText", x->k->text}, {"state", "enabled"},
                  {"bid", money_of(applied ? now_bid : round_bid(now_bid * (st == "reconciled_different" ? 0.9 : 0.85), step))}};
    after["ruleId"] = std::to_string(x->rule->id);
    after["executionId"] = std::to_string(id);
    log("keyword", x->k->id, "update_bid", "automation", (s.now / kHour - x->hours_ago) * kHour,
        before, after, x->rule->name, applied ? "succeeded" : st.c_str());
  }
}

// Only active accounts whose facts are still current get rules, executions and a log.
void seed_automation(SeedContext &s) {
  for (const domain::Account &a : s.world.accounts)
    if (a.is_active && a.facts_stop_days_ago == 0)
      seed_account(s, a);
}

} // namespace

// Runs after targeting and facts, whose data the rules and the log stand on.
TALVEX_DATA_SLICE(automation, .after = {"targeting", "facts"}, .seed = seed_automation);

} // namespace talvex::store::ads
