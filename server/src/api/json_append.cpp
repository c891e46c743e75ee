/*
 * Writes JSON fragments straight into a caller's string so that the text matches what the JSON
 * library would dump for the same values. Integers go through std::to_chars, doubles through the
 * library's own to_chars, and strings fall back to a library dump whenever escaping is needed.
 * key() places commas, letting append_metrics build an object whose keys appear in the library's
 * sorted order.
 */
#include "api/json_append.hpp"

#include <charconv>
#include <cmath>

#include "core/json.hpp"

namespace talvex::api::json_append {
namespace {

double units(std::int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }

} // namespace

void append_int(std::string &out, std::int64_t v) {
  // 24 bytes hold any int64 in decimal; the longest, with its sign, is 20 characters.
  char buf[24];
  const char *end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, static_cast<std::size_t>(end - buf));
}

void append_id(std::string &out, std::int64_t v) {
  out += '"';
  append_int(out, v);
  out += '"';
}

void append_double(std::string &out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  const char *end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

// Plain printable ASCII is copied; anything else (quotes, controls, non-ASCII, broken UTF-8) goes
// through the library, so escaping and replacement stay exactly its own.
void append_string(std::string &out, const std::string &s) {
  for (unsigned char ch : s)
    if (ch < 0x20 || ch >= 0x80 || ch == '"' || ch == '\\') {
      out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
  out += '"';
  out += s;
  out += '"';
}

void append_money(std::string &out, std::int64_t hundredths) {
  // Whole amounts print as integers and others as decimals: 1200 gives 12, 1250 gives 12.5.
  if (hundredths % 100 == 0)
    append_int(out, hundredths / 100);
  else
    append_double(out, static_cast<double>(hundredths) / 100.0);
}

void key(std::string &out, bool &first, const char *name) {
  if (!first)
    out += ',';
  first = false;
  out += '"';
  out += name;
  out += "\":";
}

// Keys are written alphabetically to match the library's order; each ratio is left out when its
// divisor is zero, and cpc is in units: a spend of 250 hundredths over 5 clicks gives 0.5.
void append_metrics(std::string &out, const store::metrics::Row &r) {
  bool first = true;
  out += '{';
  if (r.sales && *r.sales > 0) {
    key(out, first, "acos");
    append_double(out, static_cast<double>(r.spend) / static_cast<double>(*r.sales));
  }
  key(out, first, "clicks");
  append_int(out, r.clicks);
  if (r.clicks > 0) {
    key(out, first, "cpc");
    append_double(out, units(r.spend) / static_cast<double>(r.clicks));
  }
  if (r.impressions > 0) {
    key(out, first, "ctr");
    append_double(out, static_cast<double>(r.clicks) / static_cast<double>(r.impressions));
  }
  key(out, first, "impressions");
  append_int(out, r.impressions);
  if (r.orders) {
    key(out, first, "orders");
    append_int(out, *r.orders);
  }
  if (r.sales && r.spend > 0) {
    key(out, first, "roas");
    append_double(out, static_cast<double>(*r.sales) / static_cast<double>(r.spend));
  }
  if (r.sales) {
    key(out, first, "sales");
    append_double(out, units(*r.sales));
  }
  key(out, first, "spend");
  append_double(out, units(r.spend));
  out += '}';
}

} // namespace talvex::api::json_append
