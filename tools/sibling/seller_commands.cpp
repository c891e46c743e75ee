// `talvex-sibling seller URL`: answers a talvex-seller:// authorization link the way the seller
// program does. It signs on as the user of the shared session file, reports to the server whether
// the shop's bound browser opened, and then plays that browser on Amazon's consent page.
#ifndef _WIN32
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "session_dir.hpp"
#include "session_store.hpp"

extern const char kSellerUsage[] =
    "seller URL [--server ORIGIN] [--decline] [--launch-fail] [--browser]\n"
    "    Answer a talvex-seller://shops/ID/authorize?request=…&provider=amazon-ads link as the\n"
    "    seller program: report launch_failed for a shop without a bound browser (or with\n"
    "    --launch-fail), else report the launch and approve on the consent page (--decline\n"
    "    declines; --browser opens the page with xdg-open so a person decides). The server is\n"
    "    --server, else TALVEX_CORE_URL; the flags also read TALVEX_SELLER_DECLINE,\n"
    "    TALVEX_SELLER_LAUNCH_FAIL and TALVEX_SELLER_BROWSER (1 = on).\n";

namespace {

using Json = nlohmann::json;

// Prints the reason and returns 1 so callers can write return fail(...).
int fail(const std::string &text) {
  std::fprintf(stderr, "talvex-sibling seller: %s\n", text.c_str());
  return 1;
}

// Only "1" or "true" turn a flag on; any other value, "yes" included, leaves it off.
bool env_on(const char *name) {
  const char *v = std::getenv(name);
  return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
}

// Wraps one client for the configured server: the API calls carry the session's bearer token, the
// browser calls carry none, and every call gets a 5 second connect and 15 second read timeout.
class Server {
public:
  Server(const std::string &origin, std::string token) : cli_(origin), token_(std::move(token)) {
    cli_.set_read_timeout(15, 0);
    cli_.set_connection_timeout(5, 0);
  }
  httplib::Result get(const std::string &path) { return cli_.Get(path, headers()); }
  httplib::Result post_json(const std::string &path, const Json &body) {
    return cli_.Post(path, headers(), body.dump(), "application/json");
  }
  // The shop's browser: no token, a form post and the redirect back.
  httplib::Result browser_get(const std::string &path) { return cli_.Get(path); }
  httplib::Result browser_form(const std::string &path, const std::string &form) {
    return cli_.Post(path, form, "application/x-www-form-urlencoded");
  }

private:
  httplib::Headers headers() const { return {{"Authorization", "Bearer " + token_}}; }
  httplib::Client cli_;
  std::string token_;
};

// For a failed request it names the transport error; otherwise the status and at most the first
// 200 characters of the body.
std::string status_text(const httplib::Result &r) {
  if (!r)
    return "no answer (" + httplib::to_string(r.error()) + ")";
  return "HTTP " + std::to_string(r->status) + " " + r->body.substr(0, 200);
}

} // namespace

int seller_main(int argc, char **argv) {
  std::string link, server;
  // The variables give the defaults; the flags below can only switch them on, never off.
  bool decline = env_on("TALVEX_SELLER_DECLINE"), launch_fail = env_on("TALVEX_SELLER_LAUNCH_FAIL"),
       browser = env_on("TALVEX_SELLER_BROWSER");
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--server" && i + 1 < argc)
      server = argv[++i];
    else if (a == "--decline")
      decline = true;
    else if (a == "--launch-fail")
      launch_fail = true;
    else if (a == "--browser")
      browser = true;
    else if (link.empty() && a.rfind("--", 0) != 0)
      link = a;
    else {
      std::fprintf(stderr, "talvex-sibling seller: unknown argument %s\n\n%s", a.c_str(),
                   kSellerUsage);
      return 2;
    }
  }
  // The whole link must match: a shop id of letters, digits, "_" and "-", a request of exactly 43
  // such characters, and provider fixed to amazon-ads, so extra parameters fail the match.
  static const std::regex form(
      R"(^talvex-seller://shops/([A-Za-z0-9_-]+)/authorize\?request=([A-Za-z0-9_-]{43})&provider=amazon-ads$)");
  std::smatch m;
  if (!std::regex_match(link, m, form))
    return fail("not an authorization link: " + link);
  const std::string shop = m[1], request = m[2];
  if (server.empty())
    if (const char *v = std::getenv("TALVEX_CORE_URL"))
      server = v;
  // Trailing slashes are stripped so the absolute paths below join without a double slash; an
  // origin ending in "/" loses that slash.
  while (!server.empty() && server.back() == '/')
    server.pop_back();
  // An empty server also ends here, covering neither --server nor TALVEX_CORE_URL being given.
  if (server.rfind("http://", 0) != 0 && server.rfind("https://", 0) != 0)
    return fail("no server: pass --server or set TALVEX_CORE_URL");

  const auto session = talvex::read_session(talvex::session_directory());
  if (!session || session->accessToken.empty())
    return fail("nobody is signed in (no session file)");
  Server api(server, session->accessToken);

  const auto shops = api.get("/api/v1/ads/auth/amazon/shops");
  if (!shops || shops->status != 200)
    return fail("cannot list the shops: " + status_text(shops));
  bool known = false, bound = false;
  // Parsing is asked not to throw on a bad body; entries that are not objects are skipped, and
  // with duplicate ids the last one decides bound.
  for (const Json &s : Json::parse(shops->body, nullptr, false))
    if (s.is_object() && s.value("id", "") == shop) {
      known = true;
      // A missing or non-string browserProfileId, null included, counts as no bound browser.
      bound = s.contains("browserProfileId") && s["browserProfileId"].is_string();
    }
  if (!known)
    return fail("shop " + shop + " is not one of the user's shops");

  const std::string base = "/api/v1/ads/auth/amazon/shops/" + shop + "/requests/" + request;
  const bool launched = bound && !launch_fail;
  const auto report = api.post_json(base + "/seller-report",
                                    {{"outcome", launched ? "launched" : "launch_failed"}});
  if (!report || report->status != 200)
    return fail("the server refused the report: " + status_text(report));
  // A successful launch_failed report is a normal outcome, so it prints and exits 0.
  if (!launched) {
    std::puts("launch_failed");
    return 0;
  }
  // A missing url yields an empty string, which the check below reports as an unexpected consent
  // link unless --browser is set.
  const std::string url = Json::parse(report->body, nullptr, false).value("url", "");
  if (browser) {
    const std::string cmd = "xdg-open '" + std::regex_replace(url, std::regex("'"), "") + "'";
    return std::system(cmd.c_str()) == 0 ? 0 : fail("could not open a browser");
  }
  // The shop's browser: open the consent page, then decide on its form.
  const std::size_t path_at = url.find("/api/v1/");
  const std::size_t state_at = url.find("state=");
  if (path_at == std::string::npos || state_at == std::string::npos)
    return fail("unexpected consent link " + url);
  const auto page = api.browser_get(url.substr(path_at));
  if (!page || page->status != 200)
    return fail("the consent page did not open: " + status_text(page));
  // Takes everything after the six characters of "state=": a link ending in ?state=abc gives abc.
  const std::string state = url.substr(state_at + 6);
  const auto decided = api.browser_form("/api/v1/ads/auth/amazon/consent",
                                        "state=" + state + "&decision=" +
                                            (decline ? "decline" : "approve"));
  if (!decided)
    return fail("the consent page did not answer");
  // A decline counts as done only on 200; any other status prints refused and exits 1.
  if (decline) {
    std::puts(decided->status == 200 ? "declined" : "refused");
    return decided->status == 200 ? 0 : 1;
  }
  // Approval must answer with a 303 redirect; the client is not set to follow redirects, so the
  // Location is fetched by hand below to reach the callback.
  if (decided->status != 303)
    return fail("the approval was refused: " + status_text(decided));
  const auto back = api.browser_get(decided->get_header_value("Location"));
  if (!back || back->status != 200)
    return fail("the callback refused the approval: " + status_text(back));
  std::puts("approved");
  return 0;
}
#endif
