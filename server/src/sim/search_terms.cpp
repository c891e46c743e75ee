/*
 * Builds, for one keyword or product target, a short list of search terms that shoppers might have
 * typed, each with a random weight, in the marketplace's language. Every draw comes from an Rng
 * keyed on the seed and the entity's kind and id, so the same entity always gets the same terms
 * and weights. The entity's text is lowercased, and the match type decides which variants are
 * built from per-language modifier and generic word lists. language_of_country maps a marketplace
 * country to one of the languages those lists cover.
 */
#include "sim/search_terms.hpp"

#include <algorithm>
#include <cctype>

#include "sim/rng.hpp"

namespace talvex::sim {
namespace {

// pick takes a draw modulo the list size, so every list in every language must stay non-empty.
struct Words {
  std::vector<const char *> before, after; // modifiers put before or after the keyword
  std::vector<const char *> generic;      // what shoppers type that reaches a broad target
};

// Any language other than de, fr, it, es or ja, including an empty string, gets the English lists.
const Words &words_of(const std::string &language) {
  static const Words en{{"best", "cheap", "premium"},
                        {"for men", "for women", "set", "2 pack", "gift"},
                        {"gift ideas", "best sellers", "deals today", "new arrivals"}};
  static const Words de{{"beste", "günstig", "hochwertig"},
                        {"für herren", "für damen", "set", "geschenk"},
                        {"geschenkideen", "angebote", "bestseller"}};
  static const Words fr{{"meilleur", "pas cher"},
                        {"pour homme", "pour femme", "lot", "cadeau"},
                        {"idée cadeau", "meilleures ventes", "promo"}};
  static const Words it{{"migliore", "economico"},
                        {"uomo", "donna", "set", "regalo"},
                        {"idee regalo", "offerte", "più venduti"}};
  static const Words es{{"mejor", "barato"},
                        {"hombre", "mujer", "pack", "regalo"},
                        {"ideas regalo", "ofertas", "más vendidos"}};
  static const Words ja{{"おすすめ", "安い", "人気"},
                        {"メンズ", "レディース", "セット", "ギフト"},
                        {"プレゼント", "セール", "ランキング"}};
  if (language == "de") return de;
  if (language == "fr") return fr;
  if (language == "it") return it;
  if (language == "es") return es;
  if (language == "ja") return ja;
  return en;
}

std::string lower_ascii(std::string s) {
  // The cast to unsigned char keeps UTF-8 bytes above 127 (in ä or kana) out of tolower's
  // negative-argument range.
  for (char &ch : s)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Japanese runs words together; everything else separates them with a space.
std::string join(const std::string &a, const std::string &b, const std::string &language) {
  return language == "ja" ? a + b : a + " " + b;
}

} // namespace

// Countries not listed here, such as US, UK, CA or AU, get "en"; MX shares Spanish and AT shares
// German.
std::string language_of_country(const std::string &country) {
  if (country == "DE" || country == "AT") return "de";
  if (country == "FR") return "fr";
  if (country == "IT") return "it";
  if (country == "ES" || country == "MX") return "es";
  if (country == "JP") return "ja";
  return "en";
}

std::vector<TermShare> search_terms_of(std::uint64_t seed, const TermSource &s) {
  // Only the seed, kind and id enter the key. Text and language do not, so two entities with the
  // same id and kind draw the same numbers.
  Rng r(hkey(seed, 0x5ea4c7, static_cast<std::uint64_t>(s.kind), static_cast<std::uint64_t>(s.id)));
  const Words &w = words_of(s.language);
  // Every pick and every uniform call takes a draw from r, so adding or moving a call changes
  // every term and weight that comes after it.
  auto pick = [&](const std::vector<const char *> &from) {
    return std::string(from[r.next() % from.size()]);
  };
  std::vector<TermShare> out;
  // Empty terms and repeats are dropped and the first weight is kept, so the entity's own text
  // stays first.
  auto add = [&](std::string term, double weight) {
    if (term.empty())
      return;
    for (const TermShare &t : out)
      if (t.term == term)
        return;
    out.push_back({std::move(term), weight});
  };
  const std::string text = lower_ascii(s.text);
  if (s.kind == EntityKind::Keyword) {
    // An exact match gives the text its highest weight, 3 to 6, and adds only a plural form. Other
    // match types place modifiers around the text, and broad adds a two-modifier form and a
    // generic term. For example, phrase "yoga mat" in en might give "yoga mat", "yoga mat gift"
    // and "cheap yoga mat".
    add(text, s.match == "exact" ? r.uniform(3, 6) : r.uniform(1, 3));
    if (s.match == "exact") {
      // In Japanese the suffix is empty, so the plural equals the text and add drops it as a
      // repeat.
      add(text + (s.language == "ja" ? "" : "s"), r.uniform(0.2, 0.8));
    } else {
      add(join(text, pick(w.after), s.language), r.uniform(0.5, 2));
      add(join(pick(w.before), text, s.language), r.uniform(0.3, 1.5));
      if (s.match == "broad") {
        add(join(pick(w.before), join(text, pick(w.after), s.language), s.language),
            r.uniform(0.1, 0.8));
        add(pick(w.generic), r.uniform(0.05, 0.4)); // a loose match that rarely sells
      }
    }
  } else if (s.match == "asin") {
    add(text, r.uniform(2, 4)); // product targeting reports the shopper's view as the ASIN
    add(pick(w.generic), r.uniform(0.1, 0.6));
  } else {
    // Any other target kind (category, auto …) gets only generic terms. The two plain picks may be
    // the same word, in which case the second is dropped, so there are two or three terms.
    add(pick(w.generic), r.uniform(1, 3));
    add(pick(w.generic), r.uniform(0.5, 2));
    add(join(pick(w.before), pick(w.generic), s.language), r.uniform(0.2, 1));
  }
  return out;
}

} // namespace talvex::sim
