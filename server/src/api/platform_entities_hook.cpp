// Amazon's side, visible offline.
//   GET /test-hooks/platform-entities?accountId=&kind= (test hooks only): the simulated platform's
//     entities of an account, so tests can count what Amazon holds.
//   GET /sim/amazon-console?accountId= (only with TALVEX_SERVER_AMAZON_CONSOLE=1, which `make run`
//     sets): a read-only page standing in for Amazon's console, so a person can find the id a
//     reconciliation asks for. It says on the page that it is a stand-in.
#include <httplib.h>

#include <cstdlib>

#include "http/family.hpp"
#include "http/router.hpp"
#include "http/services.hpp"
#include "sim/platform.hpp"
#include "store/ads_store.hpp"

namespace talvex::api {
namespace {

// Creatives too: a creation job's unclear creative step is verified with the id shown here.
const char *const kKinds[] = {"campaign",  "adGroup",   "keyword",    "productTarget",
                              "productAd", "portfolio", "sbCreative", "sdVideoCreative"};

http::Reply platform_entities(http::Ctx &c) {
  const auto account = store::ads::parse_local_id(c.query("accountId").value_or(""));
  if (!account)
    throw http::ApiError(400, "invalid_field", "accountId is required", {{"field", "accountId"}});
  const std::string only = c.query("kind").value_or("");
  sim::Platform platform(c.services.db, c.services.faults);
  Json out = Json::array();
  for (const char *kind : kKinds) {
    if (!only.empty() && only != kind)
      continue;
    for (const auto &e : platform.list(kind, *account))
      out.push_back({{"kind", e.kind},
                     {"platformId", e.platform_id},
                     {"accountId", std::to_string(e.account_id)},
                     {"data", e.data}});
  }
  return out;
}

std::string escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += ch;
    }
  }
  return out;
}

std::string describe(const sim::PlatformEntity &e) {
  for (const char *k : {"keywordText", "name", "targetValue", "asin"})
    if (e.data.contains(k) && e.data[k].is_string())
      return e.data[k].get<std::string>();
  return "";
}

http::Reply console(http::Ctx &c) {
  const auto account = store::ads::parse_local_id(c.query("accountId").value_or(""));
  std::string body = "<h1>Amazon console (simulated)</h1><p>A read-only stand-in for Amazon's "
                     "console: the ids below are what a reconciliation asks for.</p>"
                     "<form method=\"get\"><label>Ad account id <input name=\"accountId\" "
                     "inputmode=\"numeric\"></label><button>Show</button></form>";
  if (account) {
    sim::Platform platform(c.services.db, c.services.faults);
    body += "<table><tr><th>kind</th><th>Amazon id</th><th>what</th><th>state</th></tr>";
    for (const char *kind : kKinds)
      for (const auto &e : platform.list(kind, *account))
        body += "<tr><td>" + escape(e.kind) + "</td><td><code>" + escape(e.platform_id) +
                "</code></td><td>" + escape(describe(e)) + "</td><td>" +
                escape(e.data.value("state", "")) + "</td></tr>";
    body += "</table>";
  }
  c.res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  c.res.set_header("Cache-Control", "no-store");
  c.res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>Amazon console "
                    "(simulated)</title><style>body{font-family:system-ui,sans-serif;margin:24px}"
                    "td,th{padding:2px 10px;text-align:left;font-size:13px}</style></head><body>" +
                        body + "</body></html>",
                    "text/html; charset=utf-8");
  return http::Reply::written();
}

bool console_on() {
  const char *v = std::getenv("TALVEX_SERVER_AMAZON_CONSOLE");
  return v && (std::string_view(v) == "1" || std::string_view(v) == "true");
}

void routes(http::Router &r, http::Services &s) {
  if (console_on())
    r.get("/sim/amazon-console", {.auth = http::AuthMode::None}, console);
  if (!s.settings.test_hooks)
    return;
  r.get("/test-hooks/platform-entities", {.auth = http::AuthMode::None}, platform_entities);
}

} // namespace

TALVEX_FAMILY(platform_entities_hook, .order = 1, .routes = routes);

} // namespace talvex::api
