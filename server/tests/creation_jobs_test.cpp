// Creation jobs over HTTP: the state machine, confirmation guards, background steps against the
// simulated platform (rejections, lost answers, settling reads, reconciliation), cancel racing the
// worker, and a SIGKILL mid-run on a database file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "core/clock.hpp"
#include "entities_support.hpp"
#include "sim/time.hpp"

namespace {

using namespace entities_test;
using namespace std::chrono_literals;

// wait() stops at these statuses when it is given no target. "draft", "ready" and any in-progress
// status are absent, so polling continues through them.
const std::set<std::string> kSettled = {"succeeded", "failed", "unknown", "cancelled"};

// Uses the real clock rather than the test-hook clock, so startDate is today's date in that zone
// even after move_clock has shifted server time in an earlier test.
std::string today_la() {
  return sim::format_day(
      sim::zone_or_utc("America/Los_Angeles").local(Clock::real_now_ms()).day);
}

// The process id plus a counter that only grows gives a key that differs across calls in this run
// and across test processes running at once. Each save() therefore avoids request_key_reused.
std::string new_key() {
  static int n = 0;
  return "creation-test-key-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
}

// All tests in the suite share one Server, which SetUpTestSuite builds and TearDownTestSuite
// deletes. State such as faults and created jobs therefore carries from test to test unless SetUp
// clears it.
class CreationJobs : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server_ = new Server(demo_settings()); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // Clears faults a previous test left on the shared server; otherwise forced rejections would
    // leak into the next test.
    server().faults(Json::object());
    admin_ = server().sign_in("demo", "admin");
    // skus_ is static, so only the first test fetches products. It keeps the first two selectable
    // SKUs in page order, and every later input() reuses them.
    if (skus_.empty()) {
      auto page = server().call(admin_, "GET", "/ads/creation-jobs/products?accountId=1&page=1");
      for (const auto &p : page.body["items"])
        if (p.value("selectable", false) && skus_.size() < 2)
          skus_.push_back(p["sku"]);
      // input() always sends exactly these two SKUs, so the two productAd steps that the
      // step-order test expects depend on this count.
      ASSERT_EQ(skus_.size(), 2u) << page.body.dump();
    }
  }
  static Server &server() { return *server_; }

  // Builds an input that previews cleanly. With keywords = n it yields keyword steps keyword:1 to
  // keyword:n; with 0 it sends an empty keyword list, which the Sponsored Display tests use.
  Json input(const std::string &name, int keywords = 2) const {
    Json kw = Json::array();
    for (int i = 0; i < keywords; ++i)
      kw.push_back({{"text", name + " keyword " + std::to_string(i)}, {"match", "EXACT"},
                    {"bid", "0.75"}});
    return {{"accountId", "1"},        {"campaignType", "sponsoredProducts"},
            {"name", name},            {"budget", "12.00"},
            {"startDate", today_la()}, {"targeting", "keywords"},
            {"strategy", "MANUAL"},    {"adGroupName", name + " group"},
            {"bid", "0.60"},           {"skus", skus_},
            {"keywords", kw}};
  }

  Answer post(const std::string &path, const Json &body) {
    return server().call(admin_, "POST", "/ads/creation-jobs" + path, body);
  }
  Json get(const Json &job) {
    return server().call(admin_, "GET", "/ads/creation-jobs/" + job["id"].get<std::string>()).body;
  }
  // Copies the job's version into the body so the server can refuse a request made from an
  // out-of-date read. A job object held since before a change gets 409 version_conflict.
  Answer act(const Json &job, const std::string &action, Json body = Json::object()) {
    body["version"] = job["version"];
    return post("/" + job["id"].get<std::string>() + "/" + action, body);
  }

  // Only creates a draft. Using EXPECT rather than ASSERT lets the helper still return the body,
  // so the calling test keeps running and reports the later mismatch.
  Json save(const std::string &name, int keywords = 2) {
    auto a = post("", {{"requestKey", new_key()}, {"input", input(name, keywords)}});
    EXPECT_EQ(a.status, 201) << a.body.dump();
    return a.body;
  }
  // Save then preview: a 200 here moves the job to ready and returns it with its steps and the
  // inputHash that confirm must echo.
  Json ready(const std::string &name, int keywords = 2) {
    auto a = act(save(name, keywords), "preview");
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body;
  }
  // Sends back the hash the preview returned. The tests that alter this hash expect 409.
  Json confirm(const Json &job) {
    auto a = act(job, "confirm", {{"inputHash", job["inputHash"]}});
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body;
  }
  // Polls until the job settles (or, with `until`, reaches that status).
  Json wait(const Json &job, const std::string &until = "") {
    // Polls every 20 ms for up to 20 s. With no target it stops at any kSettled status; with one,
    // only at that exact status, so waiting for "succeeded" keeps polling through "unknown". On
    // timeout it records a failure and returns the last read instead of aborting.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    Json j = get(job);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string s = j.value("status", "");
      if (until.empty() ? kSettled.count(s) > 0 : s == until)
        return j;
      std::this_thread::sleep_for(20ms);
      j = get(job);
    }
    ADD_FAILURE() << "job did not settle: " << j.dump();
    return j;
  }
  // Names are unique per test, so filtering the platform's campaigns by name counts exactly what
  // this job created.
  Json campaigns_on_amazon(const std::string &name) {
    Json out = Json::array();
    for (const auto &e : server().on_amazon(1, "campaign"))
      if (e["data"].value("name", "") == name)
        out.push_back(e);
    return out;
  }
  // Reads the server's test-hook clock, adds the seconds and writes it back. Example:
  // "…T10:00:00.000Z" with seconds = 10 becomes "…T10:00:10.000Z". The tests use this to bring the
  // settling read due without real waiting.
  void move_clock(int seconds) {
    httplib::Client cli("127.0.0.1", server().app().port());
    auto now = Json::parse(cli.Get("/api/v1/test-hooks/clock")->body)["now"].get<std::string>();
    const auto ms = *parse_iso_ms(now) + seconds * 1000LL;
    cli.Put("/api/v1/test-hooks/clock", Json{{"now", sim::format_utc_ms(ms)}}.dump(),
            "application/json");
  }
  // Computes (day × 86400 + h × 3600 + m × 60 + s) × 1000 + ms from fixed character positions.
  // Example: day d with "T01:02:03.456Z" gives (d × 86400 + 3723) × 1000 + 456. Strings shorter
  // than 23 characters, or with an unreadable date, give nullopt.
  static std::optional<std::int64_t> parse_iso_ms(const std::string &iso) {
    // "YYYY-MM-DDTHH:MM:SS.mmmZ"
    auto day = sim::parse_day(iso.substr(0, 10));
    if (!day || iso.size() < 23)
      return std::nullopt;
    return (*day * 86400 + std::stoi(iso.substr(11, 2)) * 3600 + std::stoi(iso.substr(14, 2)) * 60 +
            std::stoi(iso.substr(17, 2))) *
               1000LL +
           std::stoi(iso.substr(20, 3));
  }

  // CreationTypes inherits these statics and SetUpTestSuite, so its suite builds its own Server
  // into the same pointer. Suites run one after another, so the pointer is never in use by two
  // suites at once.
  static inline Server *server_ = nullptr;
  static inline Json skus_ = Json::array();
  // Refreshed by each SetUp so every test signs in anew against the shared server.
  Caller admin_;
};

// The same key with the same input returns the existing job, so a retried create makes no
// duplicate. The same key with different input is refused rather than silently returning the older
// job.
TEST_F(CreationJobs, BuildsAPausedCampaignStepByStepAndKeepsTheRequestKey) {
  const std::string key = new_key();
  auto first = post("", {{"requestKey", key}, {"input", input("Wizard path")}});
  ASSERT_EQ(first.status, 201) << first.body.dump();
  auto again = post("", {{"requestKey", key}, {"input", input("Wizard path")}});
  EXPECT_EQ(again.body["id"], first.body["id"]);
  auto other = post("", {{"requestKey", key}, {"input", input("Another name")}});
  EXPECT_EQ(other.status, 422);
  EXPECT_EQ(other.body["code"], "request_key_reused");

  auto previewed = act(first.body, "preview");
  ASSERT_EQ(previewed.status, 200) << previewed.body.dump();
  std::vector<std::string> keys;
  for (const auto &s : previewed.body["steps"]) {
    keys.push_back(s["key"]);
    EXPECT_EQ(s["state"], "pending");
  }
  // Steps run in dependency order: campaign, ad group, one product ad per SKU, then keywords
  // numbered from 1.
  EXPECT_EQ(keys, (std::vector<std::string>{"campaign", "adGroup", "productAd:" + skus_[0].get<std::string>(),
                                            "productAd:" + skus_[1].get<std::string>(),
                                            "keyword:1", "keyword:2"}));
  const Json done = wait(confirm(previewed.body));
  ASSERT_EQ(done["status"], "succeeded") << done.dump();
  for (const auto &s : done["steps"])
    EXPECT_TRUE(s["platformId"].is_string()) << s.dump();
  // Each of the six steps raises the version, and the confirm and the status changes raise it
  // further, so the version must exceed the preview's by more than six.
  EXPECT_GT(done["version"].get<int>(), previewed.body["version"].get<int>() + 6);

  auto list = server().call(admin_, "GET", "/ads/campaigns?accountId=1");
  int found = 0;
  // The list may be a bare array or wrapped in "data", and a row may use campaignName or name;
  // both shapes are accepted.
  for (const auto &c : list.body.is_array() ? list.body : list.body["data"])
    if (c.value("campaignName", c.value("name", "")) == "Wizard path") {
      ++found;
      EXPECT_EQ(c["status"], "paused");
    }
  EXPECT_EQ(found, 1);
  auto jobs = server().call(admin_, "GET", "/ads/creation-jobs?accountId=1");
  // No request in this test created a later job for account 1, because "again" returned the same
  // id and "other" was refused, so this job heads a newest-first list.
  EXPECT_EQ(jobs.body[0]["id"], first.body["id"]) << "newest first";
}

TEST_F(CreationJobs, PreviewNamesTheFieldThatFails) {
  struct Case {
    const char *field;
    Json value;
  };
  // Each case breaks one field of an otherwise valid input. Saving still returns 201, because a
  // draft accepts anything; the refusal comes at preview, names that field, and leaves the job in
  // draft.
  const Case cases[] = {{"budget", "0.99"},          {"bid", "0.01"},
                        {"startDate", "2020-01-01"}, {"skus", Json::array({"NOT-A-SKU"})},
                        {"name", ""},                {"portfolioId", "123456"}};
  for (const auto &c : cases) {
    Json in = input("Bad preview");
    in[c.field] = c.value;
    auto saved = post("", {{"requestKey", new_key()}, {"input", in}});
    ASSERT_EQ(saved.status, 201) << saved.body.dump();
    auto p = act(saved.body, "preview");
    EXPECT_EQ(p.status, 422) << c.field;
    EXPECT_EQ(p.body["field"], c.field) << p.body.dump();
    EXPECT_EQ(get(saved.body)["status"], "draft");
  }
  Json in = input("Not in dollars");
  in["accountId"] = "2"; // CAD
  auto saved = post("", {{"requestKey", new_key()}, {"input", in}});
  auto p = act(saved.body, "preview");
  EXPECT_EQ(p.status, 422);
  EXPECT_EQ(p.body["field"], "accountId");
}

// Three guards on confirm: a version one behind, a hash other than the preview's, and a preview
// whose lifetime has passed. Each must refuse with 409 and change nothing.
TEST_F(CreationJobs, ConfirmRefusesStaleVersionAlteredHashAndExpiredPreview) {
  const Json job = ready("Confirm guards");
  auto stale = post("/" + job["id"].get<std::string>() + "/confirm",
                    {{"version", job["version"].get<int>() - 1}, {"inputHash", job["inputHash"]}});
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body["code"], "version_conflict");
  auto altered = act(job, "confirm", {{"inputHash", std::string(64, '0')}});
  EXPECT_EQ(altered.status, 409);
  // A time-to-live of 0 makes any preview already expired when confirm arrives. This fault stays
  // set until the next SetUp clears it.
  server().faults({{"flags", {{"creationPreviewTtlMs", 0}}}});
  const Json expiring = ready("Confirm guards expired");
  auto expired = act(expiring, "confirm", {{"inputHash", expiring["inputHash"]}});
  EXPECT_EQ(expired.status, 409);
  EXPECT_EQ(expired.body["code"], "preview_expired");
  // The refusals must not move either job: both stay ready at the version they had, and nothing
  // reaches the platform.
  for (const Json &j : {job, expiring}) {
    const Json now = get(j);
    EXPECT_EQ(now["status"], "ready");
    EXPECT_EQ(now["version"], j["version"]);
  }
  EXPECT_TRUE(campaigns_on_amazon("Confirm guards").empty());
}

// Every request in every settled status: allowed, or 409 naming the status with nothing changed.
TEST_F(CreationJobs, StateMachineTable) {
  // Builds one job in each status. A forced rejection at keyword creation gives "failed", a forced
  // unclear answer at campaign creation gives "unknown", and cancelling a draft gives "cancelled".
  std::map<std::string, Json> jobs;
  jobs["draft"] = save("Table draft");
  jobs["ready"] = ready("Table ready");
  jobs["succeeded"] = wait(confirm(ready("Table succeeded")));
  server().faults(forced("keyword.create", "rejected", false));
  jobs["failed"] = wait(confirm(ready("Table failed")));
  server().faults(forced("campaign.create", "unknown", true));
  jobs["unknown"] = wait(confirm(ready("Table unknown")));
  server().faults(Json::object());
  jobs["cancelled"] = act(save("Table cancelled"), "cancel").body;
  for (const auto &[status, j] : jobs)
    ASSERT_EQ(j["status"], status) << j.dump();

  // Any action not listed for a status must be refused. Terminal statuses such as succeeded and
  // cancelled accept nothing.
  const std::map<std::string, std::set<std::string>> allowed = {
      {"draft", {"draft", "preview", "cancel"}},
      {"ready", {"draft", "preview", "confirm", "cancel"}},
      {"succeeded", {}},
      {"failed", {"retry"}},
      {"unknown", {"reconcile", "recover"}},
      {"cancelled", {}}};
  for (const auto &[status, j] : jobs)
    for (const std::string action :
         {"draft", "preview", "confirm", "retry", "reconcile", "recover", "cancel"}) {
      if (allowed.at(status).count(action))
        continue;
      const Json before = get(j);
      // Both inputHash and input are sent, so a refusal can only come from the job's status and
      // never from a missing field.
      auto a = act(before, action, {{"inputHash", before["inputHash"]}, {"input", before["input"]}});
      EXPECT_EQ(a.status, 409) << status << " × " << action << ": " << a.body.dump();
      EXPECT_EQ(a.body["status"], status) << status << " × " << action;
      EXPECT_EQ(get(j)["version"], before["version"]) << status << " × " << action;
    }
  // And the allowed ones do move it (the failing and unclear ones are covered below).
  auto back = act(get(jobs["ready"]), "draft", {{"input", jobs["ready"]["input"]}});
  EXPECT_EQ(back.body["status"], "draft");
  EXPECT_TRUE(back.body["steps"].empty());
}

TEST_F(CreationJobs, RetryRunsOnlyTheStepsNotSucceeded) {
  server().faults(forced("keyword.create", "rejected", false));
  // With three keywords the steps are campaign, adGroup, two productAds, then keyword:1 to
  // keyword:3. Index 4 is keyword:1, which is rejected, and index 5 is keyword:2, which never ran.
  const Json failed = wait(confirm(ready("Retry nothing twice", 3)));
  ASSERT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["steps"][4]["state"], "rejected");
  EXPECT_EQ(failed["steps"][5]["state"], "pending") << "later steps wait";
  EXPECT_TRUE(failed.contains("error"));
  const std::string campaign = failed["steps"][0]["platformId"];
  // Retry must reuse the campaign id already recorded, and the platform must end with one campaign
  // and all three keywords under it.
  const Json done = wait(act(failed, "retry").body);
  ASSERT_EQ(done["status"], "succeeded") << done.dump();
  EXPECT_EQ(done["steps"][0]["platformId"], campaign);
  EXPECT_EQ(campaigns_on_amazon("Retry nothing twice").size(), 1u);
  int keywords = 0;
  for (const auto &e : server().on_amazon(1, "keyword"))
    keywords += e["data"]["campaignId"] == campaign;
  EXPECT_EQ(keywords, 3);
}

TEST_F(CreationJobs, ReconcileBindsOnlyTheEntityTheStepMade) {
  // Here the unclear answer comes after the campaign exists on the platform, as the single match
  // found below confirms.
  server().faults(forced("campaign.create", "unknown", true));
  Json job = wait(confirm(ready("Reconcile me")));
  ASSERT_EQ(job["status"], "unknown") << job.dump();
  EXPECT_EQ(job["steps"][0]["state"], "unknown");
  EXPECT_EQ(job["steps"][1]["state"], "pending");
  move_clock(10); // the settling read finds it and leaves it to the user
  std::this_thread::sleep_for(50ms);
  // The job is already unknown, so this wait returns at its first read; the 50 ms sleep is what
  // gives the settling read its time. The test needs only that the job is still unknown
  // afterwards.
  job = wait(get(job), "unknown");
  const auto made = campaigns_on_amazon("Reconcile me");
  ASSERT_EQ(made.size(), 1u);
  auto recover = act(job, "recover");
  EXPECT_EQ(recover.status, 409) << "an unclear step is never skipped";

  std::string other;
  for (const auto &e : server().on_amazon(1, "campaign"))
    if (e["data"].value("name", "") != "Reconcile me")
      other = e["platformId"];
  // Three wrong bindings: an id the platform does not hold, another campaign's real id, and a
  // malformed id. Each gets 422 and leaves the job unknown.
  for (const std::string wrong : {std::string("123456789012345678"), other, std::string("12ab")}) {
    auto a = act(get(job), "reconcile", {{"stepKey", "campaign"}, {"platformId", wrong}});
    EXPECT_EQ(a.status, 422) << wrong << ": " << a.body.dump();
    EXPECT_EQ(get(job)["status"], "unknown");
  }
  // Binding the real id marks the step done and lets the remaining steps run, without creating a
  // second campaign.
  auto right = act(get(job), "reconcile",
                   {{"stepKey", "campaign"}, {"platformId", made[0]["platformId"]}});
  ASSERT_EQ(right.status, 200) << right.body.dump();
  const Json done = wait(right.body);
  EXPECT_EQ(done["status"], "succeeded") << done.dump();
  EXPECT_EQ(done["steps"][0]["platformId"], made[0]["platformId"]);
  EXPECT_EQ(campaigns_on_amazon("Reconcile me").size(), 1u);
}

TEST_F(CreationJobs, AnUnclearStepThatNeverReachedAmazonReturnsToPendingAfterARead) {
  // This unclear answer leaves nothing on the platform. After the clock moves, the settling read
  // finds no keyword, the step returns to pending and runs again, and the job succeeds.
  server().faults(forced("keyword.create", "unknown", false));
  Json job = wait(confirm(ready("Settle by reading")));
  ASSERT_EQ(job["status"], "unknown");
  EXPECT_EQ(job["steps"][4]["state"], "unknown");
  move_clock(10);
  const Json done = wait(get(job), "succeeded");
  EXPECT_EQ(done["steps"][4]["state"], "succeeded");
  EXPECT_EQ(campaigns_on_amazon("Settle by reading").size(), 1u);
}

TEST_F(CreationJobs, CancelRacingTheWorkerHasOneWinner) {
  // The added latency slows each platform call, so the cancel can land before, during or after the
  // worker's run.
  server().faults({{"latencyMs", 5}});
  for (int i = 0; i < 6; ++i) {
    const std::string name = "Race " + std::to_string(i);
    const Json queued = confirm(ready(name));
    auto cancel = act(queued, "cancel");
    const Json end = wait(get(queued));
    // Only two outcomes are accepted. A cancel that wins leaves nothing on the platform; a cancel
    // that loses gets 409, and the job finishes with exactly one campaign.
    if (cancel.status == 200) {
      EXPECT_EQ(end["status"], "cancelled");
      EXPECT_TRUE(campaigns_on_amazon(name).empty());
    } else {
      EXPECT_EQ(cancel.status, 409) << cancel.body.dump();
      EXPECT_EQ(end["status"], "succeeded");
      EXPECT_EQ(campaigns_on_amazon(name).size(), 1u);
    }
  }
}

// ---- Sponsored Brands and Sponsored Display ----

// The account's media and Store pages, read as the wizard's pickers read them.
struct BrandKit {
  // The brand is the last one listed that has a logo asset; the logo is the first of them. image
  // and video are asset ids, and video_version is the active version approved for Sponsored
  // Display video.
  std::string brand, brand_name, logo, image, video, video_version;
  Json pages = Json::array(); // active pages of the brand's Store, with their ASINs
};

class CreationTypes : public CreationJobs {
protected:
  // Reads the account's brands, assets and Store pages through the same endpoints the pickers use.
  // The last check requires at least four pages, because brand_of uses page 0 as the landing page
  // and pages 1 to 3 as spotlight subpages.
  BrandKit kit() {
    BrandKit k;
    for (const auto &b : server().call(admin_, "GET", "/ads/brands?accountId=1").body) {
      auto logos = server().call(admin_, "GET",
                                 "/ads/creatives/assets/by-brand/" +
                                     b["brandEntityId"].get<std::string>() + "?accountId=1");
      if (!logos.body.empty()) {
        k.brand = b["brandEntityId"];
        k.brand_name = b["brandName"];
        k.logo = logos.body[0]["assetId"];
      }
    }
    auto assets = server().call(admin_, "GET", "/ads/creatives/assets?accountId=1&pageSize=100");
    for (const auto &a : assets.body["assets"]) {
      const std::string id = a["assetId"];
      // The image may not be the logo asset, so a case can later swap the two and expect a
      // refusal.
      if (a["assetType"] == "IMAGE" && a["status"] == "ACTIVE" && id != k.logo && k.image.empty())
        k.image = id;
      if (a["assetType"] != "VIDEO")
        continue;
      auto detail = server().call(admin_, "GET", "/ads/creatives/assets/" + id + "?accountId=1");
      // k.video_version is set at the first match, so the first active version approved for
      // SPONSORED_DISPLAY_VIDEO wins, in asset order then version order.
      for (const auto &v : detail.body["assetVersionList"])
        if (v["assetStatus"] == "ACTIVE" && k.video_version.empty())
          for (const auto &prog : v["specCheckApprovedPrograms"])
            if (prog == "SPONSORED_DISPLAY_VIDEO") {
              k.video = id;
              k.video_version = v["assetIdentifier"]["version"];
            }
    }
    // Store pages are looked up by the first account's profile id.
    auto profile = server().call(admin_, "GET", "/ads/accounts").body[0]["profileId"];
    auto stores = server().call(admin_, "GET", "/ads/stores?accountId=1&profileId=" +
                                                   profile.get<std::string>());
    for (const auto &page : stores.body)
      if (page.value("brandEntityId", Json("")) == k.brand && page["state"] == "active" &&
          !page["asins"].empty())
        k.pages.push_back(page);
    EXPECT_FALSE(k.brand.empty() || k.logo.empty() || k.image.empty() || k.video.empty());
    EXPECT_GE(k.pages.size(), 4u) << stores.body.dump();
    return k;
  }

  // Fills only what each format needs. productCollection gets an image and three ASINs, video and
  // brandVideo get a video and one ASIN, and any other format gets three Store subpages. Empty
  // strings and arrays mark the unused fields.
  static Json brand_of(const BrandKit &k, const std::string &format) {
    Json b = {{"format", format},        {"brandEntityId", k.brand},
              {"brandName", k.brand_name}, {"headline", "Rooms that feel like home"},
              {"logoAssetId", k.logo},   {"imageAssetId", ""},
              {"videoAssetId", ""},      {"productAsins", Json::array()},
              {"landingPageUrl", k.pages[0]["storePageUrl"]},
              {"subpages", Json::array()}};
    if (format == "productCollection") {
      b["imageAssetId"] = k.image;
      b["productAsins"] = {"B000000001", "B000000002", "B000000003"};
    } else if (format == "video" || format == "brandVideo") {
      b["videoAssetId"] = k.video;
      b["productAsins"] = {"B000000001"};
    } else {
      for (int i = 1; i <= 3; ++i)
        b["subpages"].push_back({{"pageTitle", k.pages[i]["storePageName"]},
                                 {"asin", k.pages[i]["asins"][0]},
                                 {"url", k.pages[i]["storePageUrl"]}});
    }
    return b;
  }

  // One keyword and no SKUs, so the planned steps are campaign, adGroup, keyword:1 and the brand
  // creative.
  Json sb_input(const std::string &name, const Json &brand) const {
    Json in = input(name, 1);
    in["campaignType"] = "sponsoredBrands";
    in["skus"] = Json::array();
    in["brand"] = brand;
    return in;
  }

  // Each call saves under a fresh key, so repeated previews never collide on the request key.
  Answer preview_of(const Json &in) {
    auto saved = post("", {{"requestKey", new_key()}, {"input", in}});
    EXPECT_EQ(saved.status, 201) << saved.body.dump();
    return act(saved.body, "preview");
  }
};

// All four formats must pass preview before one is built. The built job's creative step comes
// last, after the targets it depends on.
TEST_F(CreationTypes, SponsoredBrandsBuildsItsCreativeAfterTheTargetsAndShowsPausedOnTheSbList) {
  const BrandKit k = kit();
  for (const std::string format : {"productCollection", "video", "brandVideo", "storeSpotlight"}) {
    auto p = preview_of(sb_input("SB " + format, brand_of(k, format)));
    ASSERT_EQ(p.status, 200) << format << ": " << p.body.dump();
  }
  auto p = preview_of(sb_input("SB built", brand_of(k, "productCollection")));
  ASSERT_EQ(p.status, 200) << p.body.dump();
  std::vector<std::string> keys;
  for (const auto &s : p.body["steps"])
    keys.push_back(s["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"campaign", "adGroup", "keyword:1", "sbCreative"}));
  const Json done = wait(confirm(p.body));
  ASSERT_EQ(done["status"], "succeeded") << done.dump();
  const auto made = campaigns_on_amazon("SB built");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]["data"]["campaignType"], "sponsoredBrands");
  int creatives = 0;
  // Exactly one creative is tied to the new campaign, and it keeps all three ASINs from the input.
  for (const auto &e : server().on_amazon(1, "sbCreative"))
    if (e["data"].value("campaignId", "") == made[0]["platformId"]) {
      ++creatives;
      EXPECT_EQ(e["data"]["creative"]["productAsins"].size(), 3u);
    }
  EXPECT_EQ(creatives, 1);
  auto list = server().call(admin_, "GET", "/ads/campaigns?campaignType=sponsoredBrands&accountId=1");
  int found = 0;
  for (const auto &c : list.body.is_array() ? list.body : list.body["data"])
    if (c.value("campaignName", c.value("name", "")) == "SB built") {
      ++found;
      EXPECT_EQ(c["status"], "paused");
    }
  EXPECT_EQ(found, 1);
}

// What only the server knows: the brand, its logo, the media and the Store pages belong to the
// account, and the creative is complete for its format.
TEST_F(CreationTypes, SponsoredBrandsPreviewRefusesACreativeNotOfTheAccountOrIncomplete) {
  // Each case breaks one rule only the server can check, such as ownership of the brand, logo or
  // media, an asset's type, ASIN counts and repeats, headline and name limits, Store pages and
  // their ASINs. All must fail with field "brand", and nothing is created.
  const BrandKit k = kit();
  // The first asset of account 2 stands for media that belongs to another account.
  const std::string foreign_logo =
      server().call(admin_, "GET", "/ads/creatives/assets?accountId=2&pageSize=100")
          .body["assets"][0]["assetId"];
  struct Case {
    const char *what;
    std::string format;
    std::function<void(Json &)> change;
  };
  const std::vector<Case> cases = {
      {"no format", "productCollection", [](Json &b) { b["format"] = "carousel"; }},
      {"another account's brand", "productCollection",
       [](Json &b) { b["brandEntityId"] = "ENTITYWYE94MA3DD1MQ"; }},
      {"another account's logo", "productCollection",
       [&](Json &b) { b["logoAssetId"] = foreign_logo; }},
      {"an image as logo", "productCollection", [&](Json &b) { b["logoAssetId"] = k.image; }},
      {"a video as image", "productCollection", [&](Json &b) { b["imageAssetId"] = k.video; }},
      {"two ASINs in a collection", "productCollection",
       [](Json &b) { b["productAsins"] = {"B000000001", "B000000002"}; }},
      {"a repeated ASIN", "productCollection",
       [](Json &b) { b["productAsins"] = {"B000000001", "B000000001", "B000000002"}; }},
      {"a blank headline", "productCollection", [](Json &b) { b["headline"] = "  "; }},
      {"a brand name over 30", "brandVideo", [](Json &b) { b["brandName"] = std::string(31, 'x'); }},
      {"an image as video", "video", [&](Json &b) { b["videoAssetId"] = k.image; }},
      {"two ASINs in a video", "video",
       [](Json &b) { b["productAsins"] = {"B000000001", "B000000002"}; }},
      {"a landing page of no Store", "brandVideo",
       [](Json &b) { b["landingPageUrl"] = "https://www.amazon.com/stores/Elsewhere/page/1"; }},
      {"two spotlight pages", "storeSpotlight", [](Json &b) { b["subpages"].erase(2); }},
      {"a spotlight page twice", "storeSpotlight",
       [](Json &b) { b["subpages"][2] = b["subpages"][1]; }},
      {"an ASIN not on its page", "storeSpotlight",
       [](Json &b) { b["subpages"][0]["asin"] = "B000000009"; }},
  };
  for (const auto &c : cases) {
    Json brand = brand_of(k, c.format);
    c.change(brand);
    auto p = preview_of(sb_input("SB refused", brand));
    EXPECT_EQ(p.status, 422) << c.what << ": " << p.body.dump();
    EXPECT_EQ(p.body["field"], "brand") << c.what;
  }
  EXPECT_TRUE(campaigns_on_amazon("SB refused").empty());
}

TEST_F(CreationTypes, SponsoredDisplayTakesCategoriesAudiencesAndACheckedVideo) {
  const BrandKit k = kit();
  // Zero keywords, because Sponsored Display here targets products and categories. The category's
  // price refinement is the range 10 to 80.
  Json in = input("SD built", 0);
  in["campaignType"] = "sponsoredDisplay";
  in["targeting"] = "products";
  in["asins"] = {"B000000001"};
  in["categories"] = {{{"categoryId", "3500001117"},
                       {"name", "Hiking Boots"},
                       {"refinements", {{"priceMin", "10"}, {"priceMax", "80"}}}}};
  in["displayVideo"] = {{"assetId", k.video}, {"assetVersion", k.video_version}};

  Json unchecked = in;
  unchecked["displayVideo"]["assetVersion"] = "version_v1"; // active, but no SD approval
  auto p = preview_of(unchecked);
  EXPECT_EQ(p.status, 422) << p.body.dump();
  EXPECT_EQ(p.body["field"], "displayVideo");
  Json foreign = in;
  foreign["displayVideo"]["assetId"] =
      server().call(admin_, "GET", "/ads/creatives/assets?accountId=3&pageSize=100")
          .body["assets"][0]["assetId"];
  EXPECT_EQ(preview_of(foreign).body["field"], "displayVideo");
  Json bad_category = in;
  // Setting priceMax equal to priceMin empties the range, which must be refused on "categories".
  bad_category["categories"][0]["refinements"]["priceMax"] = "10";
  EXPECT_EQ(preview_of(bad_category).body["field"], "categories");

  p = preview_of(in);
  ASSERT_EQ(p.status, 200) << p.body.dump();
  std::vector<std::string> keys;
  for (const auto &s : p.body["steps"])
    keys.push_back(s["key"]);
  // The video step is planned last, and each category becomes its own step keyed by its id.
  EXPECT_EQ(keys.back(), "sdVideo");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "category:3500001117"), keys.end());
  const Json done = wait(confirm(p.body));
  EXPECT_EQ(done["status"], "succeeded") << done.dump();

  // An audience input: a views event with a 180-day lookback is refused, while a purchases event
  // with the same lookback plus a named audience previews and builds.
  Json aud = input("SD audiences", 0);
  aud["campaignType"] = "sponsoredDisplay";
  aud["targeting"] = "audiences";
  aud["audiences"] = {{{"event", "views"}, {"relation", "exactProduct"}, {"lookback", 180}}};
  EXPECT_EQ(preview_of(aud).body["field"], "audiences") << "views look back at most 90 days";
  aud["audiences"] = {{{"event", "purchases"}, {"relation", "relatedProduct"}, {"lookback", 180}},
                      {{"event", "audience"}, {"audienceId", "414000000000"},
                       {"audienceName", "Home Enthusiasts"}}};
  p = preview_of(aud);
  ASSERT_EQ(p.status, 200) << p.body.dump();
  EXPECT_EQ(wait(confirm(p.body))["status"], "succeeded");
}

// ---- a real process killed mid-run ----

// Killed with the test, whatever its end, so no server outlives it.
struct Proc {
  // Owns one child process. The destructor sends SIGKILL and reaps the child; stop() clears pid,
  // so a second stop, or the destructor after an explicit stop, does nothing. Copying is deleted
  // so two owners never signal the same pid.
  pid_t pid = -1;
  int port = 0;
  Proc(pid_t p, int port) : pid(p), port(port) {}
  Proc(const Proc &) = delete;
  ~Proc() { stop(SIGKILL); }
  void stop(int sig) {
    if (pid > 0) {
      kill(pid, sig);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
};

// Starts the server on a free port it picks itself; the port comes from its start-up line.
std::unique_ptr<Proc> spawn_server(const std::string &db) {
  // Stderr goes to a pipe so the parent can read the start-up line. Port 0 lets the operating
  // system pick a free port. If the output ends before the line appears, port stays 0, which the
  // caller's check catches.
  int fds[2];
  if (pipe(fds) != 0)
    return nullptr;
  pid_t pid = fork();
  if (pid == 0) {
    // In the child, stderr becomes the pipe's write end; both original descriptors are closed so
    // the pipe has no stray holders.
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(TALVEX_SERVER_BIN, TALVEX_SERVER_BIN, "--listen", "127.0.0.1:0", "--db", db.c_str(),
          "--seed", "demo", "--test-hooks", "--quiet", "--pbkdf2-iterations", "1000",
          static_cast<char *>(nullptr));
    // Reached only if exec fails. _exit leaves at once without running the parent's copied
    // cleanup.
    _exit(127);
  }
  // The parent drops its write end, so once the child closes its stderr, fgets sees end of file
  // instead of blocking forever.
  close(fds[1]);
  FILE *err = fdopen(fds[0], "r");
  int port = 0;
  char buf[4096];
  while (port == 0 && fgets(buf, sizeof buf, err)) {
    std::cmatch m;
    if (std::regex_search(buf, m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+)")))
      port = std::stoi(m[1]);
  }
  // The pipe stays open (the child's rare later lines must not block it) until the test ends.
  return std::make_unique<Proc>(pid, port);
}

struct Http {
  int port;
  std::string token;
  // Builds a fresh client for each call, adds a bearer token once one is set, and sends GET, PUT,
  // or POST for anything else. A call that gets no response returns status 0, which up() uses to
  // tell whether the server is reachable at all.
  Answer call(const std::string &method, const std::string &path, const Json &body = nullptr) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(20, 0);
    httplib::Headers h;
    if (!token.empty())
      h.emplace("Authorization", "Bearer " + token);
    auto r = method == "GET" ? cli.Get(("/api/v1" + path).c_str(), h)
                             : method == "PUT" ? cli.Put(("/api/v1" + path).c_str(), h, body.dump(), "application/json")
                                               : cli.Post(("/api/v1" + path).c_str(), h, body.dump(), "application/json");
    if (!r)
      return {0, nullptr};
    return {r->status, Json::parse(r->body, nullptr, false)};
  }
  bool up() { return call("GET", "/platform/release-train/current?channel=stable").status > 0; }
};

// Calls ok every 25 ms until it returns true or the limit passes; returns whether it ever
// succeeded.
bool wait_until(const std::function<bool()> &ok, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ok())
      return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

// Each process gets its own temporary database directory. The job has one SKU and thirty keywords,
// 33 steps in all, and 40 ms latency per call, so it is still running when at least six steps have
// succeeded and the kill comes.
TEST(CreationJobsRestart, SigkillMidRunThenRestartSettlesTheJobWithoutASecondCampaign) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("talvex-creation-kill-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "server.db").string();
  auto p = spawn_server(db);
  ASSERT_GT(p->port, 0);
  Http h{p->port, ""};
  ASSERT_TRUE(wait_until([&] { return h.up(); }, 60s));
  Answer login;
  // Login is retried because the first answers may come before the seeded demo users are ready.
  ASSERT_TRUE(wait_until([&] {
    login = h.call("POST", "/auth/headless-login",
                   {{"companyName", "demo"}, {"username", "admin"},
                    {"password", "talvex-demo"}, {"productId", "ads"}});
    return login.status == 200;
  }, 60s)) << login.body.dump();
  h.token = login.body["access_token"];
  h.call("PUT", "/test-hooks/faults", {{"latencyMs", 40}});
  Json skus = Json::array();
  const Json products = h.call("GET", "/ads/creation-jobs/products?accountId=1&page=1").body;
  for (const auto &x : products["items"])
    if (x.value("selectable", false) && skus.empty())
      skus.push_back(x["sku"]);
  Json kw = Json::array();
  for (int i = 0; i < 30; ++i)
    kw.push_back({{"text", "killed keyword " + std::to_string(i)}, {"match", "PHRASE"}, {"bid", "0.40"}});
  const Json in = {{"accountId", "1"}, {"name", "Killed mid-run"}, {"budget", "5.00"},
                   {"startDate", today_la()}, {"targeting", "keywords"}, {"strategy", "MANUAL"},
                   {"adGroupName", "Killed group"}, {"bid", "0.50"}, {"skus", skus},
                   {"keywords", kw}};
  auto saved = h.call("POST", "/ads/creation-jobs", {{"requestKey", "kill-test-0000001"}, {"input", in}});
  ASSERT_EQ(saved.status, 201) << saved.body.dump();
  const std::string id = saved.body["id"];
  auto prev = h.call("POST", "/ads/creation-jobs/" + id + "/preview", {{"version", saved.body["version"]}});
  ASSERT_EQ(prev.status, 200) << prev.body.dump();
  auto conf = h.call("POST", "/ads/creation-jobs/" + id + "/confirm",
                     {{"version", prev.body["version"]}, {"inputHash", prev.body["inputHash"]}});
  ASSERT_EQ(conf.status, 200);
  ASSERT_TRUE(wait_until([&] {
    auto j = h.call("GET", "/ads/creation-jobs/" + id).body;
    int done = 0;
    for (const auto &s : j["steps"])
      done += s["state"] == "succeeded";
    return done >= 6;
  }, 30s));
  // SIGKILL gives the server no chance to finish or record the step in progress, so the restart
  // must recover from the database alone.
  p->stop(SIGKILL);

  // The restart uses the same database file, and the new port replaces the old one in h.
  auto q = spawn_server(db);
  ASSERT_GT(q->port, 0);
  h.port = q->port;
  ASSERT_TRUE(wait_until([&] { return h.up(); }, 60s));
  const auto restarted = std::chrono::steady_clock::now();
  Json end;
  ASSERT_TRUE(wait_until([&] {
    end = h.call("GET", "/ads/creation-jobs/" + id).body;
    const std::string s = end.value("status", "");
    return s == "succeeded" || s == "failed" || s == "unknown";
  }, 30s)) << end.dump();
  // Recovery must start on its own soon after restart, not wait for a request or a clock change.
  EXPECT_LT(std::chrono::steady_clock::now() - restarted, 10s);
  // An interrupted step leaves the job unknown until the settling read decides: either Amazon
  // holds the entity (the job waits for staff) or it does not and the job runs on to its end.
  if (end["status"] == "unknown")
    ASSERT_TRUE(wait_until([&] {
      end = h.call("GET", "/ads/creation-jobs/" + id).body;
      const std::string s = end.value("status", "");
      return s == "succeeded" || s == "failed" ||
             (s == "unknown" &&
              end.value("error", "").find("Amazon holds") != std::string::npos);
    }, 30s)) << end.dump();
  // Whatever the outcome, no step may be left running, and a succeeded job must have a platform id
  // on every step.
  for (const auto &s : end["steps"]) {
    EXPECT_NE(s["state"], "running") << s.dump();
    if (end["status"] == "succeeded")
      EXPECT_TRUE(s["platformId"].is_string()) << s.dump();
  }
  int campaigns = 0;
  const Json on_amazon = h.call("GET", "/test-hooks/platform-entities?accountId=1&kind=campaign").body;
  for (const auto &e : on_amazon)
    campaigns += e["data"].value("name", "") == "Killed mid-run";
  // Whether the kill hit the campaign step or a later one, the platform holds exactly one campaign
  // with this name.
  EXPECT_EQ(campaigns, 1);
  // SIGTERM gives the second server an orderly stop before its database directory is removed.
  q->stop(SIGTERM);
  std::filesystem::remove_all(dir);
}

} // namespace
