// Demo dayparting plans: every state the Schedule page distinguishes, in three zones.
#include <array>

#include "domain/dayparting.hpp"
#include "store/dayparting.hpp"

namespace talvex::store::dayparting {
namespace {

// A campaign chosen for seeding, with its account's currency and timezone. budget is never empty,
// because the query substitutes 1000.
struct Pick {
  std::int64_t id, account_id;
  std::string currency, timezone;
  std::int64_t budget;
};

// Returns up to limit campaigns of the given status on active accounts, in id order. Any campaign
// that already has a plan is skipped, so each seeded plan lands on a distinct campaign and later
// calls never pick it again. An empty zone disables the timezone filter.
std::vector<Pick> campaigns(Connection &c, std::int64_t enterprise_id, const std::string &zone,
                            const char *status, int limit) {
  std::vector<Pick> out;
  auto s = c.query("SELECT c.id, c.account_id, a.currency_code, a.timezone, "
                   "coalesce(c.budget_amount, 1000) FROM ads_campaigns c "
                   "JOIN ads_accounts a ON a.id = c.account_id "
                   "WHERE c.enterprise_id = ?1 AND a.is_active = 1 AND (?2 = '' OR a.timezone = ?2) "
                   "AND c.status = ?3 "
                   "AND NOT EXISTS (SELECT 1 FROM dayparting_plans p WHERE p.campaign_id = c.id) "
                   "ORDER BY c.id LIMIT ?4",
                   enterprise_id, zone, status, limit);
  while (s.step())
    out.push_back({s.int64(0), s.int64(1), s.text(2), s.text(3), s.int64(4)});
  return out;
}

// Budgets in whole units, so that currencies without minor units stay valid.
std::int64_t whole_units(std::int64_t hundredths) { return (hundredths + 99) / 100 * 100; }

// Builds the slots from the campaign budget rounded up to whole units. For a budget of 1010, the
// raised amount is 1010*3/2 = 1515, rounded to 1600, and the restored amount is 1100. Days 1 to 5
// get a pause, a resume and a raised then restored budget, and day 6 gets a doubled budget.
Json night_slots(const Pick &p) {
  using domain::dayparting::Slot;
  std::vector<Slot> slots;
  for (int day = 1; day <= 5; ++day) {
    slots.push_back({day, 0, 6, "pause", std::nullopt});
    slots.push_back({day, 6, 7, "resume", std::nullopt});
    slots.push_back({day, 11, 14, "budget", whole_units(p.budget * 3 / 2)});
    slots.push_back({day, 14, 15, "budget", whole_units(p.budget)});
  }
  slots.push_back({6, 9, 18, "budget", whole_units(p.budget * 2)});
  return domain::dayparting::to_json(slots);
}

// Plans start inactive, at schedule version 1, in the account timezone. Callers set status fields
// before inserting.
Plan plan_for(const Pick &p, std::int64_t enterprise_id, std::string name) {
  Plan plan;
  plan.enterprise_id = enterprise_id;
  plan.account_id = p.account_id;
  plan.campaign_id = p.id;
  plan.name = std::move(name);
  plan.timezone = p.timezone;
  plan.slots = night_slots(p);
  return plan;
}

// With legacy set, the row goes to insert_legacy_entry, which history shows without an outcome;
// otherwise a normal history entry is written.
void history_entry(Connection &c, const Plan &plan, const char *action, const char *status,
                   const std::string &message, std::int64_t at, bool legacy) {
  Execution e;
  e.enterprise_id = plan.enterprise_id;
  e.account_id = plan.account_id;
  e.plan_id = plan.id;
  e.campaign_id = plan.campaign_id;
  e.action = action;
  e.status = status;
  e.message = message;
  e.performed_at = at;
  if (legacy)
    insert_legacy_entry(c, e);
  else
    insert_execution(c, e);
}

} // namespace

int seed_demo(Connection &c, std::int64_t enterprise_id, std::int64_t sim_now, int extra_active) {
  // Returns 0 without writing when the enterprise already has any plan, so repeated seeding does
  // not duplicate plans.
  if (c.scalar_int("SELECT 1 FROM dayparting_plans WHERE enterprise_id = ? LIMIT 1", enterprise_id))
    return 0;
  constexpr std::int64_t kHour = 3600 * 1000;
  int n = 0;
  for (const char *zone : {"America/Los_Angeles", "Europe/Paris", "Asia/Tokyo"}) {
    // A zone with fewer than three enabled campaigns is skipped entirely, archived plan included.
    const auto enabled = campaigns(c, enterprise_id, zone, "enabled", 3);
    if (enabled.size() < 3)
      continue;
    const std::string city = zone == std::string("Asia/Tokyo")      ? "Tokyo"
                             : zone == std::string("Europe/Paris") ? "Paris"
                                                                    : "Los Angeles";
    Plan active = plan_for(enabled[0], enterprise_id, "Night pause · " + city);
    active.active = true;
    active.last_status = "succeeded";
    active.last_message = "Campaign paused";
    // Because last_status is set, insert_plan also stamps last_at with this time. All times are
    // offsets back from sim_now.
    active.id = insert_plan(c, active, sim_now - 30 * kHour);
    history_entry(c, active, "pause", "succeeded", "Campaign paused", sim_now - 30 * kHour, false);
    history_entry(c, active, "resume", "succeeded", "Delivery resumed", sim_now - 24 * kHour, false);
    // The empty status and message are stored as given; history omits afterData for legacy rows.
    history_entry(c, active, "pause", "", "", sim_now - 200 * kHour, true);
    history_entry(c, active, "budget", "", "", sim_now - 220 * kHour, true);

    Plan unknown = plan_for(enabled[1], enterprise_id, "Lunch budget · " + city);
    unknown.last_status = "unknown";
    unknown.last_message = "Amazon's answer was lost; outcome unknown";
    // Left inactive, so the first plan is the only active one in each zone.
    unknown.id = insert_plan(c, unknown, sim_now - 5 * kHour);
    history_entry(c, unknown, "budget", "unknown", *unknown.last_message, sim_now - 5 * kHour,
                  false);

    Plan legacy = plan_for(enabled[2], enterprise_id, "Bid multipliers (older format) · " + city);
    legacy.schedule_version = 0;
    legacy.timezone.reset();
    legacy.slots = Json::array();
    // Its id is not kept, since no history entry follows.
    insert_plan(c, legacy, sim_now - 900 * kHour);
    n += 3;

    const auto archived = campaigns(c, enterprise_id, zone, "archived", 1);
    if (!archived.empty()) {
      insert_plan(c, plan_for(archived[0], enterprise_id, "Archived campaign · " + city),
                  sim_now - 400 * kHour);
      ++n;
    }
  }
  // Runs after the zone plans, so the NOT EXISTS filter keeps these on fresh campaigns. Fewer than
  // extra_active plans are made when campaigns run out.
  if (extra_active > 0)
    for (const Pick &p : campaigns(c, enterprise_id, "", "enabled", extra_active)) {
      Plan plan = plan_for(p, enterprise_id, "Dayparting " + std::to_string(p.id));
      plan.active = true;
      insert_plan(c, plan, sim_now - 48 * kHour);
      ++n;
    }
  // Counts plans inserted, not history entries.
  return n;
}

} // namespace talvex::store::dayparting
