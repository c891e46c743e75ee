// The asset library over HTTP: local records, asset pages, and the upload path from address to
// an asset the check settles.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "entities_support.hpp"
#include "raw_http.hpp"
#include "sim/scheduler.hpp"
#include "store/database.hpp"

namespace {

using namespace entities_test;
using talvex::Json;

// A PNG's first bytes: signature and an IHDR chunk with the given size (the check reads no more).
std::string png(int w, int h) {
  // The explicit length 16 is needed because the literal holds NUL bytes, which would otherwise
  // end the string early; the same holds for the 5-byte literal below.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Writes width, then height, each as four bytes with the most significant byte first (shifts 24,
  // 16, 8, 0); for example, 1200 becomes the bytes 0, 0, 4, 176.
  for (int v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8)
      s += static_cast<char>((v >> shift) & 0xFF);
  s += std::string("\x08\x02\0\0\0", 5);
  // Padding, so that the file runs past the header that the check reads.
  s += std::string(64, 'x');
  return s;
}

// One Server is shared by every test in the suite. For each test, SetUp signs in as the demo admin
// and picks an account and brand that the helpers below send with each request.
class CreativesTest : public ::testing::Test {
protected:
  // Built once per suite, so uploads, registered assets and deletions made by one test stay
  // visible to later tests. No test here can count on an empty store.
  static void SetUpTestSuite() { server_ = new Server(demo_settings()); }
  static void TearDownTestSuite() { delete server_; }

  // Takes the first active account whose brand listing answers 200 with at least one brand. That
  // account's first brandEntityId becomes brand_.
  void SetUp() override {
    admin_ = server_->sign_in("demo", "admin");
    auto accounts = server_->call(admin_, "GET", "/ads/accounts");
    for (const Json &a : accounts.body) {
      // A missing isActive field counts as active, because value() falls back to true.
      if (!a.value("isActive", true))
        continue;
      const std::string id = a.at("id").get<std::string>();
      auto brands = server_->call(admin_, "GET", "/ads/brands?accountId=" + id);
      if (brands.status == 200 && !brands.body.empty()) {
        account_ = id;
        brand_ = brands.body[0].at("brandEntityId").get<std::string>();
        break;
      }
    }
    // An ASSERT in SetUp ends the test when no account qualifies, so the helpers never send an
    // empty accountId.
    ASSERT_FALSE(account_.empty());
  }

  // An upload address for `type`; the token travels in the address.
  std::string address(const std::string &type, const std::string &account = "") {
    // Uses the fixture account unless another account is named.
    auto r = server_->call(admin_, "GET",
                           "/ads/creatives/media/upload-url?accountId=" +
                               (account.empty() ? account_ : account) +
                               "&filename=f.bin&contentType=" + type);
    // EXPECT rather than ASSERT, because the helper must return a value. On failure it returns an
    // empty string, and the caller's later checks fail instead.
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body.value("uploadUrl", "");
  }
  // PUT to the address without any token, as a browser would.
  httplib::Result put(const std::string &url, const std::string &body, const std::string &type) {
    // Uses a fresh client on the server's port rather than server_->call, so no sign-in credential
    // is attached to the PUT.
    httplib::Client cli("127.0.0.1", server_->app().port());
    // The 20 s read timeout leaves time for the multi-megabyte chunked uploads below to be
    // answered.
    cli.set_read_timeout(20, 0);
    // Keeps the path and query from "/api/v1/" onward and drops the scheme and host of the issued
    // address. The address must contain that prefix.
    const std::string target = url.substr(url.find("/api/v1/"));
    return cli.Put(target.c_str(), body, type.c_str());
  }
  // Registers url under the fixture account and brand. The type is sent as assetType, and the
  // usage as the only entry of assetSubTypeList.
  Answer reg(const std::string &url, const std::string &type = "IMAGE",
             const std::string &usage = "PRODUCT_IMAGE") {
    return server_->call(admin_, "POST", "/ads/creatives/assets/register",
                         {{"accountId", account_},
                          {"url", url},
                          {"name", "f.png"},
                          {"assetType", type},
                          {"brandEntityId", brand_},
                          {"assetSubTypeList", {usage}}});
  }
  // Moves the simulated clock past the check and waits for the asset to leave PROCESSING.
  Json settled(const std::string &asset) {
    // This is the server's own simulated clock, so moving it forward is what lets the scheduled
    // check become due.
    auto &clock = server_->app().services().clock;
    // At most 200 rounds of 5 s simulated time and 50 ms real time each: up to 1000 s of simulated
    // time and about 10 s of waiting before giving up.
    for (int i = 0; i < 200; ++i) {
      clock.set(clock.now_ms() + 5000);
      // Schedulers are woken after each clock jump, so they see the new time rather than sleeping
      // out their own wait.
      talvex::sim::wake_schedulers();
      auto r = server_->call(admin_, "GET",
                             "/ads/creatives/assets/" + asset + "?accountId=" + account_);
      // Any status other than PROCESSING ends the wait. This includes a body with no status at
      // all, such as an error answer.
      if (r.body.value("status", "") != "PROCESSING")
        return r.body;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A null Json means the asset was still PROCESSING after every round; callers assert
    // is_object().
    return nullptr;
  }

  // Static so that the static suite hooks can create and delete it; admin_, account_ and brand_
  // are refilled for each test.
  static Server *server_;
  Caller admin_;
  std::string account_, brand_;
};
Server *CreativesTest::server_ = nullptr;

TEST_F(CreativesTest, UploadedImageIsRegisteredOnceCheckedAndServed) {
  const std::string url = address("image/png");
  ASSERT_NE(url.find("upload_token="), std::string::npos);
  const std::string file = png(1200, 1200);
  // The first PUT stores the file and answers 200. A second PUT to the same address answers 409,
  // so an address holds only one file.
  auto first = put(url, file, "image/png");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200) << first->body;
  auto second = put(url, file, "image/png");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 409);

  // Registration answers before the check has run, so the new asset starts out PROCESSING.
  auto a = reg(url);
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["status"], "PROCESSING");
  // Registering the same address again returns the same assetId and versionId rather than creating
  // a second asset.
  auto again = reg(url);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body["assetId"], a.body["assetId"]);
  EXPECT_EQ(again.body["versionId"], a.body["versionId"]);

  const Json asset = settled(a.body["assetId"]);
  ASSERT_TRUE(asset.is_object());
  EXPECT_EQ(asset["status"], "ACTIVE");
  // The width comes from the IHDR bytes that png() wrote, so 1200 here shows the check read the
  // uploaded header.
  EXPECT_EQ(asset["fileMetadata"]["width"], 1200);
  const Json &v = asset["assetVersionList"][0];
  EXPECT_EQ(v["assetIdentifier"]["version"], a.body["versionId"]);
  EXPECT_TRUE(v["failedSpecChecks"].empty());

  // The served file is the uploaded one, without a token.
  const std::string media = v["url"].get<std::string>();
  httplib::Client cli("127.0.0.1", server_->app().port());
  // Fetched with a bare client that carries no credential; the body must match the uploaded bytes
  // exactly.
  auto got = cli.Get(media.substr(media.find("/api/v1/")).c_str());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, file);
  EXPECT_EQ(got->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(got->get_header_value("X-Content-Type-Options"), "nosniff");
}

TEST_F(CreativesTest, FilesFailingTheirChecksTurnInactiveWithTheFailedPrograms) {
  // The cases are a body that is not a PNG sent as image/png, a 120 by 120 PNG used as a logo, and
  // PNG bytes declared as image/jpeg. Each upload is accepted, and each case fails only at the
  // check.
  struct Case {
    std::string type, usage, body, failed;
  } cases[] = {
      {"image/png", "PRODUCT_IMAGE", "GIF89a not a png at all", "SPONSORED_DISPLAY_IMAGE"},
      {"image/png", "LOGO", png(120, 120), "SPONSORED_BRANDS_LOGO"},
      {"image/jpeg", "LIFESTYLE_IMAGE", png(1200, 628), "SPONSORED_BRANDS_CUSTOM_IMAGE"},
  };
  for (const Case &c : cases) {
    const std::string url = address(c.type);
    // The PUT answers 200 even for the non-PNG body, so the upload does not judge the content; the
    // later check does.
    ASSERT_EQ(put(url, c.body, c.type)->status, 200);
    auto a = reg(url, "IMAGE", c.usage);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    const Json asset = settled(a.body["assetId"]);
    ASSERT_TRUE(asset.is_object()) << c.usage;
    EXPECT_EQ(asset["status"], "INACTIVE") << c.usage;
    // Only the first failed check's program name is compared.
    EXPECT_EQ(asset["assetVersionList"][0]["failedSpecChecks"][0]["specProgramName"], c.failed);
  }
}

TEST_F(CreativesTest, UploadAddressRefusesWrongTypeSecondUseOversizeAndUnknownTokens) {
  const std::string url = address("image/jpeg");
  // The address was issued for image/jpeg, so a PUT declaring image/png gets 415.
  auto wrong = put(url, png(10, 10), "image/png");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 415);
  // The refusal used nothing up: the right type still goes through.
  EXPECT_EQ(put(url, "\xFF\xD8\xFF\xE0", "image/jpeg")->status, 200);

  // Replaces the last four characters of the address with "0000". This relies on the token being
  // the last value in the address; the server must not know the changed token and answers 404.
  auto unknown = put(url.substr(0, url.size() - 4) + "0000", "x", "image/jpeg");
  EXPECT_EQ(unknown->status, 404);

  // Over 100 MiB by its declared length: refused before the body is read.
  const std::string big = address("video/mp4");
  const std::string target = big.substr(big.find("/api/v1/"));
  // A raw connection can declare a Content-Length far larger than what is sent. Only 10 body bytes
  // follow, so a 413 answer shows that the server judged the request by the header alone.
  talvex::testing::RawConnection raw(server_->app().port());
  ASSERT_TRUE(raw.send("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                       "video/mp4\r\nContent-Length: 104857601\r\n\r\n0123456789"));
  ASSERT_TRUE(raw.receive_until("\r\n\r\n"));
  // rfind(..., 0) == 0 tests whether the reply starts with the 413 status line.
  EXPECT_EQ(raw.received().rfind("HTTP/1.1 413", 0), 0u) << raw.received();

  // Over the limit without a declared length (chunked): stopped once the limit is passed.
  const std::string chunked = address("video/mp4");
  httplib::Client cli("127.0.0.1", server_->app().port());
  std::int64_t sent = 0;
  const std::string block(1 << 20, 'v');
  auto r = cli.Put(chunked.substr(chunked.find("/api/v1/")).c_str(),
                   [&](size_t, httplib::DataSink &sink) {
                     // Each call writes one 1 MiB block until more than 101 MiB have gone. sent
                     // reaches 102 MiB after the 102nd block, so the next call ends the body.
                     if (sent > 101LL * 1024 * 1024)
                       sink.done();
                     else
                       sink.write(block.data(), block.size());
                     sent += static_cast<std::int64_t>(block.size());
                     return true;
                   },
                   "video/mp4");
  if (r) // the server may close before the client finished sending
    EXPECT_EQ(r->status, 413);
  // Nothing arrived there, so it cannot be registered.
  EXPECT_EQ(reg(chunked, "VIDEO", "BACKGROUND_VIDEO").status, 422);
}

// Only the upload route takes large bodies: a chunked body (no length to check up front) sent to
// an ordinary JSON route is refused once it passes the JSON limit, not held until it ends.
TEST_F(CreativesTest, LargeChunkedBodiesAreForUploadsOnly) {
  // A raw socket lets the body be sent chunked and never finished, which the HTTP client would not
  // do.
  talvex::testing::RawConnection raw(server_->app().port());
  ASSERT_TRUE(raw.send("POST /api/v1/ads/creatives/assets/register HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"));
  // Each chunk is a hex size line, then 0x10000 bytes of data, then CRLF.
  const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n"; // 64 KiB each
  size_t sent = 0;
  bool answered = false;
  // Never ends the body; 16 MiB is far past the JSON limit and far below the upload limit.
  while (sent < 16u << 20 && !answered) {
    // A failed send means the server has already closed the connection after refusing.
    if (!raw.send(chunk))
      break; // the server has answered and closed
    sent += 0x10000;
    // Polls for 1 ms after each chunk, so sending continues while the test watches for an early
    // answer.
    answered = raw.receive_until("\r\n\r\n", std::chrono::milliseconds(1));
  }
  // If the loop ended on a failed send or on the 16 MiB cap, this waits longer for the answer that
  // should already be on its way.
  ASSERT_TRUE(answered || raw.receive_until("\r\n\r\n")) << "no answer after " << sent << " bytes";
  EXPECT_EQ(raw.received().rfind("HTTP/1.1 413", 0), 0u) << raw.received();
  // The refusal must come before 8 MiB, well short of the 16 MiB cap, which shows the server
  // stopped reading early.
  EXPECT_LT(sent, 8u << 20);

  // A chunked upload well past the JSON limit still goes through.
  const std::string url = address("video/mp4");
  httplib::Client cli("127.0.0.1", server_->app().port());
  cli.set_read_timeout(20, 0);
  const std::string block(1 << 20, 'v');
  // blocks is checked before it is incremented: calls 1 to 6 each write 1 MiB, and the seventh
  // call ends the body, for 6 MiB in all.
  int blocks = 0;
  auto r = cli.Put(url.substr(url.find("/api/v1/")).c_str(),
                   [&](size_t, httplib::DataSink &sink) {
                     if (blocks++ == 6)
                       sink.done();
                     else
                       sink.write(block.data(), block.size());
                     return true;
                   },
                   "video/mp4");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
}

TEST_F(CreativesTest, RegisterTakesOnlyAddressesIssuedToThisAccountHoldingAFile) {
  const std::string empty = address("image/png");
  // The address was issued but no file was put there yet.
  EXPECT_EQ(reg(empty).status, 422); // no file yet
  EXPECT_EQ(reg("https://example.com/some/file.png").status, 422);
  EXPECT_EQ(reg("http://169.254.169.254/latest/meta-data").status, 422);

  // An address issued for another account, even holding a file, does not register here.
  auto accounts = server_->call(admin_, "GET", "/ads/accounts");
  // Uses the first other account for which the admin is given an upload address. If there is none,
  // this part checks nothing.
  for (const Json &a : accounts.body) {
    const std::string other = a["id"];
    if (other == account_)
      continue;
    auto r = server_->call(admin_, "GET",
                           "/ads/creatives/media/upload-url?accountId=" + other +
                               "&filename=a.png&contentType=image/png");
    if (r.status != 200)
      continue; // not authorized
    ASSERT_EQ(put(r.body["uploadUrl"], png(500, 500), "image/png")->status, 200);
    EXPECT_EQ(reg(r.body["uploadUrl"]).status, 422);
    break;
  }

  const std::string url = address("image/png");
  ASSERT_EQ(put(url, png(500, 500), "image/png")->status, 200);
  // The stored file is a PNG, so registering it as a VIDEO is refused, and so is an IMAGE with a
  // video usage.
  EXPECT_EQ(reg(url, "VIDEO", "BACKGROUND_VIDEO").status, 422); // not a video
  EXPECT_EQ(reg(url, "IMAGE", "BACKGROUND_VIDEO").status, 422); // usage of videos
  auto other_brand = server_->call(admin_, "POST", "/ads/creatives/assets/register",
                                   {{"accountId", account_},
                                    {"url", url},
                                    {"name", "f.png"},
                                    {"assetType", "IMAGE"},
                                    {"brandEntityId", "ENTITYNOTOURS"},
                                    {"assetSubTypeList", {"LOGO"}}});
  EXPECT_EQ(other_brand.status, 422);
  // The refusal names the offending field.
  EXPECT_EQ(other_brand.body["field"], "brandEntityId");
  // The same address still registers afterwards, which shows that none of the refusals used it up.
  EXPECT_EQ(reg(url).status, 200);
}

TEST_F(CreativesTest, AssetPagesAreStableAndEnd) {
  // Collects every assetId across pages, so that a repeat on a later page fails the insert.
  std::set<std::string> seen;
  std::string cursor;
  int pages = 0;
  do {
    auto r = server_->call(admin_, "GET",
                           "/ads/creatives/assets?accountId=" + account_ + "&pageSize=2" +
                               (cursor.empty() ? "" : "&cursor=" + cursor));
    ASSERT_EQ(r.status, 200) << r.body.dump();
    for (const Json &a : r.body["assets"])
      EXPECT_TRUE(seen.insert(a["assetId"].get<std::string>()).second) << "repeated";
    // nextToken and nextCursor carry the same value on every page.
    EXPECT_EQ(r.body.value("nextToken", ""), r.body.value("nextCursor", ""));
    cursor = r.body.value("nextToken", "");
    // The 500-page cap stops a cursor that never ends.
    ASSERT_LT(++pages, 500);
  } while (!cursor.empty());
  auto all = server_->call(admin_, "GET", "/ads/creatives/assets?accountId=" + account_);
  // The unpaged listing has exactly as many assets as the pages together, so the pages neither
  // skip nor repeat any asset.
  EXPECT_EQ(all.body["assets"].size(), seen.size());
  EXPECT_GE(seen.size(), 2u);
  EXPECT_EQ(server_->call(admin_, "GET", "/ads/creatives/assets?accountId=" + account_ +
                                             "&cursor=garbage")
                .status,
            400);
}

TEST_F(CreativesTest, LocalRecordsEditAndDeleteOnlyWhenUnlinked) {
  auto list = server_->call(admin_, "GET", "/ads/creatives?accountId=" + account_);
  ASSERT_EQ(list.status, 200);
  Json linked, draft;
  // A record with a null amazonCreativeId is a draft; any other is linked. The last record of each
  // kind is the one kept.
  for (const Json &r : list.body)
    (r["amazonCreativeId"].is_null() ? draft : linked) = r;
  ASSERT_TRUE(linked.is_object());
  ASSERT_TRUE(draft.is_object());

  const std::string id = draft["id"];
  // Changes the kind, clears widthPx with a null and sets durationSeconds. Fields left out of the
  // PATCH keep their values.
  auto edit = server_->call(admin_, "PATCH", "/ads/creatives/" + id,
                            {{"creativeKind", "video"}, {"widthPx", nullptr}, {"durationSeconds", 6}});
  ASSERT_EQ(edit.status, 200) << edit.body.dump();
  EXPECT_EQ(edit.body["creativeKind"], "video");
  EXPECT_TRUE(edit.body["widthPx"].is_null());
  EXPECT_EQ(edit.body["durationSeconds"], 6.0);
  EXPECT_EQ(edit.body["s3Url"], draft["s3Url"]); // untouched
  // An unknown creativeKind is refused with 400.
  EXPECT_EQ(server_->call(admin_, "PATCH", "/ads/creatives/" + id, {{"creativeKind", "gif"}}).status,
            400);

  // A record linked to an Amazon creative cannot be deleted: 409.
  EXPECT_EQ(server_->call(admin_, "DELETE", "/ads/creatives/" + linked["id"].get<std::string>())
                .status,
            409);
  const Caller rival = server_->sign_in("sso-demo", "alice");
  // Only 204 is ruled out here, so any refusal status passes for the other company's user.
  EXPECT_NE(server_->call(rival, "DELETE", "/ads/creatives/" + id).status, 204);
  EXPECT_EQ(server_->call(admin_, "DELETE", "/ads/creatives/" + id).status, 204);
  // The record is gone after the first delete, so a second delete answers 404.
  EXPECT_EQ(server_->call(admin_, "DELETE", "/ads/creatives/" + id).status, 404);
}

} // namespace
