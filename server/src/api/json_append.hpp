#pragma once
// Answers written straight into one string, byte for byte as the JSON library dumps the same
// values (keys in its sorted order, its number and string forms). Lists of thousands of rows as
// a tree of JSON values cost hundreds of thousands of small allocations.
#include <cstdint>
#include <string>

#include "store/ads_metrics.hpp"

namespace talvex::api::json_append {

void append_int(std::string &out, std::int64_t v);
// An id as the API sends it: a string of digits.
void append_id(std::string &out, std::int64_t v);
// Shortest round-trip form; "null" when not finite.
void append_double(std::string &out, double v);
void append_string(std::string &out, const std::string &s);
// A money amount as store::ads::money gives it: whole units as an integer.
void append_money(std::string &out, std::int64_t hundredths);
// Key and separator; `first` tracks whether a comma is due.
void key(std::string &out, bool &first, const char *name);
// store::metrics::to_json.
void append_metrics(std::string &out, const store::metrics::Row &r);

} // namespace talvex::api::json_append
