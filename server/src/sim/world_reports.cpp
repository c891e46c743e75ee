// The report pages' demo needs: one serving Sponsored Products campaign of the first account
// whose name holds Chinese text, a comma and a double quote, which a CSV export must keep in one
// cell.
#include "domain/data_slice.hpp"
#include "sim/world_build.hpp"

namespace talvex::sim {
namespace {

void name_export_campaign(WorldBuild &b) {
  domain::World &w = b.world;
  if (w.accounts.empty())
    return;
  const std::int64_t first = w.accounts.front().id;
  for (domain::Campaign &c : w.campaigns)
    if (c.account_id == first && c.type == AdType::SP && c.status == "enabled" &&
        c.serving.until == 0) {
      c.name = "新品推广, \"旗舰\" 系列 - Exact";
      return;
    }
}

} // namespace

TALVEX_DATA_SLICE(reports, .after = {"campaigns"}, .generate = name_export_campaign);

} // namespace talvex::sim
