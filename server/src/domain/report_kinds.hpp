#pragma once
// The report kinds this server knows: "<type>_<name>", which figures each counts, which
// dimensions a row of it may name, and which of them may be requested from Amazon now.
#include <optional>
#include <string>
#include <vector>

namespace talvex::domain::reports {

enum class Base { Campaign, AdGroup, Keyword, Target, Placement, Product, Purchased, SearchTerm };

struct Kind {
  std::string text;          // "sp_campaigns"
  std::string campaign_type; // "sponsoredProducts", …
  Base base;
  std::vector<std::string> dimensions; // its own first, then the coarser ones it rolls up to
  bool requestable = true;
};

const std::vector<Kind> &kinds();
const Kind *find_kind(const std::string &text);
// The kinds a new report may be requested for.
std::vector<std::string> request_kinds();
// The kinds whose history the demo data holds as ingested.
bool ingested_in_demo(const Kind &k);

} // namespace talvex::domain::reports
