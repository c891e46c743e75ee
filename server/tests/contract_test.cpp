// Every route the server binary registers is in the project's endpoint index
// (contract/endpoints.json), or in its localOnly list with a reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "core/json.hpp"

using talvex::Json;

namespace {

// "{provider}" and "{p}" name the same segment.
std::string route_key(const std::string &method, const std::string &path) {
  // The pattern matches one brace pair holding no slash or closing brace. Replacing each such pair
  // with "{}" turns both "GET /x/{provider}/y" and "GET /x/{p}/y" into "GET /x/{}/y". The index
  // and the server then match on path shape, whatever the parameters are called.
  static const std::regex param(R"(\{[^/}]*\})");
  return method + " " + std::regex_replace(path, param, "{}");
}

// Returns null when the process cannot be started or exits nonzero. Because parsing runs without
// exceptions, bad output gives a discarded value, which then fails the is_object check in the
// test.
Json run_list_routes() {
  const std::string command = std::string(TALVEX_SERVER_BIN) + " --list-routes --test-hooks";
  FILE *out = ::popen(command.c_str(), "r");
  if (!out)
    return nullptr;
  std::string text;
  char buf[4096];
  // fread returns 0 at end of stream or on error, which ends the loop; each chunk is appended by
  // its real length, so short reads are kept whole.
  while (size_t n = std::fread(buf, 1, sizeof buf, out))
    text.append(buf, n);
  if (::pclose(out) != 0)
    return nullptr;
  return Json::parse(text, nullptr, false);
}

TEST(Contract, EveryServerRouteIsInTheIndex) {
  std::ifstream file(TALVEX_CONTRACT_FILE);
  ASSERT_TRUE(file) << TALVEX_CONTRACT_FILE;
  const Json index = Json::parse(file, nullptr, false);
  ASSERT_TRUE(index.is_object() && index["endpoints"].is_array());

  std::set<std::string> known;
  for (const Json &e : index["endpoints"])
    known.insert(route_key(e.at("method"), e.at("path")));
  // The default empty array lets an index with no localOnly list pass, while each entry that is
  // present must still carry a non-empty reason.
  for (const Json &e : index.value("localOnly", Json::array())) {
    EXPECT_FALSE(e.value("reason", "").empty()) << "localOnly needs a reason: " << e.dump();
    known.insert(route_key(e.at("method"), e.at("path")));
  }

  const Json served = run_list_routes();
  ASSERT_TRUE(served.is_object() && served["routes"].is_array()) << "--list-routes failed";
  // A listing that parses but holds only a few routes would pass the comparison trivially, so a
  // lower bound is required.
  ASSERT_GT(served["routes"].size(), 10u);
  // All unlisted routes are collected first, so one failing run reports every one of them rather
  // than only the first.
  std::vector<std::string> missing;
  for (const Json &r : served["routes"])
    if (!known.count(route_key(r.at("method"), r.at("path"))))
      missing.push_back(route_key(r.at("method"), r.at("path")));
  EXPECT_TRUE(missing.empty()) << "served but not in contract/endpoints.json (add them to "
                                  "endpoints, or to localOnly with a reason): "
                               << Json(missing).dump();
}

} // namespace
