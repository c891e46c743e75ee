#pragma once
// What shoppers typed: each keyword's and product target's traffic split among a few plausible
// search terms in the marketplace's language. The split is a pure function of the seed and the
// entity, so a term's share is the same on every day and in every report; the parts of a day
// sum exactly to the entity's facts of that day (sim::split_metrics).
#include <cstdint>
#include <string>
#include <vector>

#include "sim/facts.hpp"

namespace talvex::sim {

struct TermSource {
  EntityKind kind = EntityKind::Keyword;
  std::int64_t id = 0;
  std::string text;     // keyword text, or the target's value (an ASIN, a category …)
  std::string match;    // exact, phrase, broad; for targets their kind (asin, category, auto …)
  std::string language; // en, de, fr, it, es, ja
};

struct TermShare {
  std::string term;
  double weight = 0;
};

// Distinct terms with positive weights, the entity's own text first where it is a search term.
std::vector<TermShare> search_terms_of(std::uint64_t seed, const TermSource &s);

// The language of a marketplace's country code ("DE" → "de"); English elsewhere.
std::string language_of_country(const std::string &country);

} // namespace talvex::sim
