/*
 * Builds once, on first use, the table of report kinds by crossing three campaign types with the
 * report names each type offers, and answers lookups from it. A kind's text is the type prefix and
 * the name joined by an underscore, such as "sb_keywords".
 */
#include "domain/report_kinds.hpp"

namespace talvex::domain::reports {
namespace {


// Output follows each type's own list of names, not the order of the names table. A type's name
// absent from the names table would yield no kind.
std::vector<Kind> build() {
  struct Name {
    const char *name;
    Base base;
    std::vector<std::string> dimensions;
  };
  const std::vector<Name> names = {
      {"campaigns", Base::Campaign, {"campaign"}},
      {"adgroups", Base::AdGroup, {"adGroup", "campaign"}},
      {"keywords", Base::Keyword, {"keyword", "adGroup", "campaign"}},
      {"search_term", Base::SearchTerm, {"searchTerm", "adGroup", "campaign"}},
      {"targeting", Base::Target, {"target", "adGroup", "campaign"}},
      {"placement", Base::Placement, {"placement", "campaign"}},
      {"advertised_product", Base::Product, {"product", "adGroup", "campaign"}},
      {"purchased_product", Base::Purchased, {"product", "adGroup", "campaign"}},
  };
  struct Type {
    const char *prefix;
    const char *campaign_type;
    std::vector<std::string> names;
  };
  const std::vector<Type> types = {
      {"sp", "sponsoredProducts",
       {"campaigns", "adgroups", "keywords", "search_term", "targeting", "placement",
        "advertised_product", "purchased_product"}},
      {"sb", "sponsoredBrands",
       {"campaigns", "adgroups", "placement", "keywords", "targeting", "search_term"}},
      {"sd", "sponsoredDisplay", {"campaigns", "adgroups", "targeting", "advertised_product"}},
  };
  std::vector<Kind> out;
  for (const Type &t : types)
    for (const std::string &n : t.names)
      for (const Name &x : names)
        if (n == x.name) {
          const std::string text = std::string(t.prefix) + "_" + n;
          // Amazon offers no v3 placement report for Sponsored Brands yet: browse only.
          out.push_back({text, t.campaign_type, x.base, x.dimensions, text != "sb_placement"});
        }
  return out;
}

} // namespace

const std::vector<Kind> &kinds() {
  // Built once with thread-safe static initialization, so pointers returned by find_kind stay
  // valid for the life of the program.
  static const std::vector<Kind> all = build();
  return all;
}

// Linear search by exact text; unknown text gives nullptr.
const Kind *find_kind(const std::string &text) {
  for (const Kind &k : kinds())
    if (k.text == text)
      return &k;
  return nullptr;
}

std::vector<std::string> request_kinds() {
  std::vector<std::string> out;
  for (const Kind &k : kinds())
    if (k.requestable)
      out.push_back(k.text);
  return out;
}

// True for every kind except sp_purchased_product.
bool ingested_in_demo(const Kind &k) { return k.text != "sp_purchased_product"; }

} // namespace talvex::domain::reports
