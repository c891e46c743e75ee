// The session record's reader and writer, the views, and the write command's argument check.
#include "session_commands.hpp"
#include "session_record.hpp"

#include <gtest/gtest.h>

namespace talvex {
namespace {

// A record with every field set; each parse case changes this text by one substring replacement.
const char *kFull = R"({"version":1,"accessToken":"at","refreshToken":"rt","idToken":"it",
  "expiresAt":1700000000000,"orgId":"o1","userKey":"sub:o1","scopes":["a:b:c","d:e:f"],
  "updatedAt":1699999999999,"updatedBy":"desk"})";

// identity and expires are compared only when readable is true, so unreadable cases leave them at
// their defaults.
struct ParseCase {
  const char *name;
  std::string text;
  bool readable;
  std::string identity = ""; // checked when readable
  std::int64_t expires = 0;
};

// Replaces the first occurrence only; the pattern must occur in kFull, since a find result of npos
// makes replace throw std::out_of_range.
std::string with(std::string_view replace_from, std::string_view to) {
  std::string text = kFull;
  auto at = text.find(replace_from);
  text.replace(at, replace_from.size(), to);
  return text;
}

// Integers must be plain JSON integers that fit their type (int64 for expiresAt and updatedAt,
// uint32 for version), so exponents, fractions, strings and overflow are refused. The value of
// version is not compared to 1. A missing expiresAt reads as 0, but null is refused, while a null
// idToken reads as none. The identity key is userKey when it is non-empty, otherwise ":" plus
// orgId when that is non-empty, otherwise "__legacy__".
TEST(SessionRecord, ParsesOnlyWellTypedRecords) {
  const std::vector<ParseCase> cases = {
      {"full record", kFull, true, "sub:o1", 1700000000000},
      {"expiresAt with exponent", with("1700000000000", "1.7e12"), false},
      {"expiresAt with fraction", with("1700000000000", "1700000000000.0"), false},
      {"expiresAt as string", with("1700000000000", "\"1700000000000\""), false},
      {"expiresAt above int64", with("1700000000000", "9223372036854775808"), false},
      {"negative expiresAt is an integer", with("1700000000000", "-5"), true, "sub:o1", -5},
      {"expiresAt missing reads as 0", with("\"expiresAt\":1700000000000,", ""), true, "sub:o1", 0},
      {"expiresAt null", with("1700000000000", "null"), false},
      {"version as string", with("\"version\":1", "\"version\":\"1\""), false},
      {"version negative", with("\"version\":1", "\"version\":-1"), false},
      {"version above uint32", with("\"version\":1", "\"version\":4294967296"), false},
      {"version is not checked", with("\"version\":1", "\"version\":7"), true, "sub:o1",
       1700000000000},
      {"version missing", with("\"version\":1,", ""), false},
      {"accessToken missing", with("\"accessToken\":\"at\",", ""), false},
      {"refreshToken missing", with("\"refreshToken\":\"rt\",", ""), false},
      {"scopes missing", with("\"scopes\":[\"a:b:c\",\"d:e:f\"],", ""), false},
      {"scope not a string", with("\"d:e:f\"", "3"), false},
      {"updatedAt missing", with("\"updatedAt\":1699999999999,", ""), false},
      {"updatedAt fraction", with("1699999999999", "1699999999999.5"), false},
      {"updatedBy missing", with(",\"updatedBy\":\"desk\"", ""), false},
      {"orgId not a string", with("\"o1\"", "1"), false},
      {"idToken null is none", with("\"it\"", "null"), true, "sub:o1", 1700000000000},
      {"unknown keys ignored", with("\"version\":1", "\"version\":1,\"extra\":{\"x\":[1.5]}"), true,
       "sub:o1", 1700000000000},
      {"legacy: no userKey, no orgId", with("\"orgId\":\"o1\",\"userKey\":\"sub:o1\",", ""), true,
       "__legacy__", 1700000000000},
      {"empty userKey falls back to orgId", with("\"sub:o1\"", "\"\""), true, ":o1", 1700000000000},
      {"empty userKey and orgId", with("\"o1\",\"userKey\":\"sub:o1\"", "\"\",\"userKey\":\"\""),
       true, "__legacy__", 1700000000000},
      {"not an object", "[1,2]", false},
      {"truncated", std::string(kFull).substr(0, 60), false},
      {"trailing garbage", std::string(kFull) + "x", false},
      {"empty", "", false},
      {"invalid UTF-8 in a string", with("\"desk\"", "\"d\xff\""), false},
  };
  // SCOPED_TRACE names the failing case; ASSERT_EQ ends the test at the first mismatch, so value()
  // is never read from a failed parse.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_session(c.text);
    ASSERT_EQ(parsed.ok(), c.readable) << (parsed.ok() ? "" : parsed.error());
    if (!c.readable)
      continue;
    EXPECT_EQ(identity_key(parsed.value()), c.identity);
    EXPECT_EQ(parsed.value().expiresAt, c.expires);
    // The view's userKey carries the resolved identity key, not the raw stored userKey.
    EXPECT_EQ(session_view(parsed.value())["userKey"], c.identity);
  }
}

// Optional fields that are unset (idToken, orgId, userKey) are left out of the output rather than
// written as null. The other keys keep a fixed order with two-space indentation.
TEST(SessionRecord, WritesTwoSpacePrettyPrintInKeyOrder) {
  Session s;
  s.accessToken = "at";
  s.refreshToken = "rt";
  s.expiresAt = 5;
  s.scopes = {"x"};
  s.updatedAt = 7;
  s.updatedBy = "desktop";
  EXPECT_EQ(serialize_session(s).value(), R"({
  "version": 1,
  "accessToken": "at",
  "refreshToken": "rt",
  "expiresAt": 5,
  "scopes": [
    "x"
  ],
  "updatedAt": 7,
  "updatedBy": "desktop"
})");

  // A full record round-trips unchanged, and the optional keys sit in fixed places: idToken before
  // expiresAt, then orgId, userKey and scopes in that order.
  auto full = parse_session(kFull).value();
  auto text = serialize_session(full).value();
  EXPECT_LT(text.find("\"idToken\""), text.find("\"expiresAt\""));
  EXPECT_LT(text.find("\"orgId\""), text.find("\"userKey\""));
  EXPECT_LT(text.find("\"userKey\""), text.find("\"scopes\""));
  EXPECT_EQ(parse_session(text).value(), full);

  // Serializing fails when a string is not valid UTF-8, so no file text can be produced that the
  // parser would refuse.
  s.updatedBy = "bad \xc3";
  EXPECT_FALSE(serialize_session(s).ok());
}

// The view always holds every key and starts with loggedOut. Unlike the file, it puts updatedBy
// before updatedAt. Unset optional values appear as null, except userKey, which shows the identity
// key.
TEST(SessionRecord, ViewsCarryTheStoredValuesInOrder) {
  auto full = parse_session(kFull).value();
  EXPECT_EQ(session_view(full).dump(),
            R"({"loggedOut":false,"accessToken":"at","refreshToken":"rt","idToken":"it",)"
            R"("expiresAt":1700000000000,"orgId":"o1","userKey":"sub:o1",)"
            R"("scopes":["a:b:c","d:e:f"],"updatedBy":"desk","updatedAt":1699999999999})");
  full.idToken.reset();
  full.orgId.reset();
  full.userKey.reset();
  EXPECT_EQ(session_view(full)["idToken"], nullptr);
  EXPECT_EQ(session_view(full)["orgId"], nullptr);
  EXPECT_EQ(session_view(full)["userKey"], "__legacy__");
  // The logged-out view is a fixed record: empty tokens, userKey and scopes, zero times, null
  // idToken and orgId, and updatedBy "logout".
  EXPECT_EQ(logged_out_view().dump(),
            R"({"loggedOut":true,"accessToken":"","refreshToken":"","idToken":null,)"
            R"("expiresAt":0,"orgId":null,"userKey":"","scopes":[],"updatedBy":"logout",)"
            R"("updatedAt":0})");
}

// valid includes an unknown member with a fractional number to show that extra arguments are
// ignored, not type-checked.
TEST(SessionWriteArgs, RejectsMissingOrMistypedArguments) {
  const Json valid = Json::parse(R"({"accessToken":"a","refreshToken":"r","expiresAt":10,
      "scopes":["s"],"updatedBy":"desktop","ignored":{"x":1.5}})");
  // change edits a fresh copy of valid; accepted says whether parse_session_write_args must
  // succeed.
  struct Case {
    const char *name;
    std::function<void(Json &)> change;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"minimal", [](Json &) {}, true},
      {"optional members as null",
       [](Json &a) { a["idToken"] = a["orgId"] = a["userKey"] = nullptr; }, true},
      {"expectedSession null is no guard", [](Json &a) { a["expectedSession"] = nullptr; }, true},
      {"accessToken missing", [](Json &a) { a.erase("accessToken"); }, false},
      {"accessToken a number", [](Json &a) { a["accessToken"] = 1; }, false},
      {"refreshToken null", [](Json &a) { a["refreshToken"] = nullptr; }, false},
      {"expiresAt missing", [](Json &a) { a.erase("expiresAt"); }, false},
      {"expiresAt with fraction", [](Json &a) { a["expiresAt"] = 10.5; }, false},
      {"expiresAt integral float", [](Json &a) { a["expiresAt"] = Json::parse("1.7e12"); }, false},
      {"expiresAt a string", [](Json &a) { a["expiresAt"] = "10"; }, false},
      {"expiresAt above int64", [](Json &a) { a["expiresAt"] = 9223372036854775808ull; }, false},
      {"scopes missing", [](Json &a) { a.erase("scopes"); }, false},
      {"scopes with a number",
       [](Json &a) {
         a["scopes"] = Json::array({"s", 1});
       },
       false},
      {"updatedBy missing", [](Json &a) { a.erase("updatedBy"); }, false},
      {"idToken a number", [](Json &a) { a["idToken"] = 3; }, false},
      {"orgId an object", [](Json &a) { a["orgId"] = Json::object(); }, false},
      {"expectedSession a string", [](Json &a) { a["expectedSession"] = "x"; }, false},
      {"guard updatedAt with fraction",
       [](Json &a) {
         // A list of key-value pairs builds an object, here {"updatedAt":1.5}. Guard fields follow
         // the same integer and string rules as the record.
         a["expectedSession"] = {{"updatedAt", 1.5}};
       },
       false},
      {"guard accessToken a number",
       [](Json &a) {
         a["expectedSession"] = {{"accessToken", 1}};
       },
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an unmodified copy, so one case's edits never leak into the next.
    Json args = valid;
    c.change(args);
    auto parsed = parse_session_write_args(args);
    EXPECT_EQ(parsed.ok(), c.accepted) << (parsed.ok() ? "" : parsed.error());
    if (!parsed.ok()) {
      // rfind at position 0 tests for a prefix: every rejection must begin with the command's
      // error prefix.
      EXPECT_EQ(parsed.error().rfind("invalid arguments for write_session_credential: ", 0), 0u);
    }
  }

  auto guarded = valid;
  // An empty expectedSession object is a guard whose fields are all null, unlike a null
  // expectedSession, which means no guard at all.
  guarded["expectedSession"] = Json::object();
  auto all_null = parse_session_write_args(guarded);
  ASSERT_TRUE(all_null.ok());
  ASSERT_TRUE(all_null.value().guard.has_value());
  EXPECT_TRUE(all_null.value().guard->all_null());
  // Guard members left out of the object read as unset, the same as an explicit null.
  guarded["expectedSession"] = {{"accessToken", "a"}, {"updatedAt", 4}, {"userKey", nullptr}};
  auto partial = parse_session_write_args(guarded).value().guard.value();
  EXPECT_EQ(partial.accessToken, "a");
  EXPECT_EQ(partial.updatedAt, 4);
  EXPECT_FALSE(partial.userKey.has_value());
  EXPECT_FALSE(partial.refreshToken.has_value());
}

} // namespace
} // namespace talvex
