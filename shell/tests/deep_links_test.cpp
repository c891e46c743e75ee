/*
 * Tests the deep-link layer. classify_link decides whether one argument is an SSO result, keeping
 * its raw query, or a handoff ticket of 40 hexadecimal characters. DeepLinks records the
 * first-start arguments and handles second starts and new-link payloads: it queues items into
 * PendingSsoResults and PendingHandoffTickets, announces them through hooks and raises the window.
 * The Recorder fixture wires the hooks to a log and a counter, and register_link_commands exposes
 * the queues as commands that drain them. The cases pin down which arguments count as links, that
 * an item is queued before it is announced, that failing hooks do not lose items, and that items
 * keep their per-writer order under concurrent appends.
 */
#include "deep_links.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace talvex {
namespace {

// Forty hexadecimal characters. substr(1) and one appended character produce the 39- and
// 41-character strings that must be rejected.
const std::string kTicket = "0123456789abcdef0123456789abcdef01234567";
// Upper-case hex is accepted too and passed through unchanged.
const std::string kUpperTicket = "0123456789ABCDEF0123456789ABCDEF01234567";

TEST(ClassifyLink, Table) {
  using K = LinkKind;
  struct {
    std::string input;
    std::optional<LinkItem> expected;
  } cases[] = {
      {"talvex-ads://sso/result?code=abc&state=xyz", LinkItem{K::SsoResult, "code=abc&state=xyz"}},
      {"talvex-ads://sso/result?code=a%2Bb&state=%E4%B8%AD", // raw query, not decoded
       LinkItem{K::SsoResult, "code=a%2Bb&state=%E4%B8%AD"}},
      {"talvex-ads://sso/result?", LinkItem{K::SsoResult, ""}},
      {"talvex-ads://sso/result?code=1#fragment", LinkItem{K::SsoResult, "code=1"}},
      {"talvex-ads://sso/result", std::nullopt},
      {"talvex-ads://sso/result/?code=abc", std::nullopt},
      {"talvex-ads://sso/results?code=abc", std::nullopt},
      {"talvex-ads://other/result?code=abc", std::nullopt},
      {"talvex-ads:sso/result?code=abc", std::nullopt},
      {"https://sso/result?code=abc", std::nullopt},
      // an SSO result wins over a ticket in the same link
      {"talvex-ads://sso/result?ticket=" + kTicket, LinkItem{K::SsoResult, "ticket=" + kTicket}},
      {"talvex-ads://handoff?ticket=" + kTicket, LinkItem{K::HandoffTicket, kTicket}},
      {"talvex-ads://handoff?ticket=" + kUpperTicket, LinkItem{K::HandoffTicket, kUpperTicket}},
      {"https://launcher.example/x?a=1&ticket=" + kTicket, LinkItem{K::HandoffTicket, kTicket}},
      {"mailto:x@y?ticket=" + kTicket, LinkItem{K::HandoffTicket, kTicket}},
      {"talvex-ads://sso/result?ticket=" + kTicket.substr(1),
       LinkItem{K::SsoResult, "ticket=" + kTicket.substr(1)}},
      {"talvex-ads://h?ti%63ket=%30" + kTicket.substr(1), // decoded name and value
       LinkItem{K::HandoffTicket, "0" + kTicket.substr(1)}},
      {"talvex-ads://h?ticket=bad&ticket=" + kTicket, LinkItem{K::HandoffTicket, kTicket}},
      {"talvex-ads://h?x&ticket=" + kTicket, LinkItem{K::HandoffTicket, kTicket}},
      {"talvex-ads://h?ticket=" + kTicket.substr(1), std::nullopt},       // 39 characters
      {"talvex-ads://h?ticket=" + kTicket + "8", std::nullopt},           // 41 characters
      {"talvex-ads://h?ticket=" + kTicket.substr(1) + "g", std::nullopt}, // not hexadecimal
      {"talvex-ads://h#ticket=" + kTicket, std::nullopt},
      {"talvex-ads://business/open?view=campaigns", std::nullopt},
      {"--handoff=" + kTicket, LinkItem{K::HandoffTicket, kTicket}},
      {"--handoff=" + kUpperTicket, LinkItem{K::HandoffTicket, kUpperTicket}},
      {"--handoff=" + kTicket.substr(1), std::nullopt},
      {"--handoff=" + kTicket + "0", std::nullopt},
      {"--handoff=" + kTicket.substr(1) + "z", std::nullopt},
      {"--handoff " + kTicket, std::nullopt},
      {kTicket, LinkItem{K::HandoffTicket, kTicket}},
      {kTicket.substr(1), std::nullopt},
      {kTicket + " ", std::nullopt},
      {"/usr/bin/talvex-ads", std::nullopt},
      {"", std::nullopt},
      {std::string("talvex-ads://sso/result?a\0b", 27), std::nullopt},
      {"talvex-ads://sso/result?\xff", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(classify_link(c.input), c.expected);
  }
}

// first_start_links takes a link only from the argument right after the program name, even when
// more arguments follow. forwarded_link requires exactly one argument that is a talvex-ads link,
// accepts the scheme in upper case, and returns the argument as given.
TEST(DeepLinkFacility, WhichArgumentsAreLinks) {
  const std::string link = "talvex-ads://sso/result?code=1";
  EXPECT_EQ(first_start_links({"talvex-ads", link}), std::vector<std::string>{link});
  EXPECT_EQ(first_start_links({"talvex-ads", link, "x"}), std::vector<std::string>{link});
  EXPECT_TRUE(first_start_links({"talvex-ads", "x", link}).empty());
  EXPECT_TRUE(first_start_links({"talvex-ads", "https://sso/result?code=1"}).empty());
  EXPECT_TRUE(first_start_links({"talvex-ads"}).empty());
  EXPECT_EQ(forwarded_link({"talvex-ads", link}), link);
  EXPECT_EQ(forwarded_link({"talvex-ads", "TALVEX-ADS://sso/result?code=1"}),
            "TALVEX-ADS://sso/result?code=1");
  EXPECT_EQ(forwarded_link({"talvex-ads", link, "x"}), std::nullopt);
  EXPECT_EQ(forwarded_link({"talvex-ads", "--handoff=" + kTicket}), std::nullopt);
}

// The payload must be a JSON array of strings; any other shape, or any element that is not a
// string, makes the whole result nullopt rather than a partial list.
TEST(DeepLinkFacility, NewLinkPayload) {
  EXPECT_EQ(parse_link_payload(R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parse_link_payload("[]"), std::vector<std::string>{});
  for (const char *bad : {"", "{}", "\"a\"", "[1]", "[\"a\",null]", "[\"a\""})
    EXPECT_EQ(parse_link_payload(bad), std::nullopt) << bad;
}

// Records what the shell announces and how often it raises the window.
struct Recorder {
  // Every hook call in order, as the event name and its payload.
  std::vector<std::pair<std::string, Json>> events;
  // How many times the raise-window hook ran.
  int raised = 0;
  // Builds a DeepLinks with fresh queues and records argv as the first start before any hooks
  // exist. It then installs hooks that append to events and count raises. The lambdas capture
  // this, so the Recorder must outlive any use of the returned object.
  std::shared_ptr<DeepLinks> make(std::vector<std::string> argv = {"talvex-ads"}) {
    auto links = std::make_shared<DeepLinks>(std::make_shared<PendingSsoResults>(),
                                             std::make_shared<PendingHandoffTickets>());
    links->record_first_start(argv);
    links->set_hooks({[this](const std::string &e, const Json &p) { events.emplace_back(e, p); },
                      [this] { ++raised; }});
    return links;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto &[e, p] : events)
      out.push_back(e);
    return out;
  }
};

// Drains one queue by dispatching its command with empty object args; a failed dispatch fails the
// test and yields null Json.
Json take(CommandRegistry &registry, const std::string &command) {
  auto r = registry.dispatch(command, Json::object());
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? r.value() : Json();
}

// queue_start_links adds the recorded first-start link to the current links and queues its SSO
// query, yet fires no event at all.
TEST(DeepLinks, FirstStartQueuesWithoutAnnouncing) {
  Recorder rec;
  const std::string link = "talvex-ads://sso/result?code=abc&state=xyz";
  auto links = rec.make({"/opt/talvex-ads", link, "--handoff=" + kTicket});
  CommandRegistry registry;
  register_link_commands(registry, links);
  links->queue_start_links();
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(take(registry, "get_current_deep_links"), Json::array({link}));
  EXPECT_EQ(take(registry, "take_pending_sso_results"), Json::array({"code=abc&state=xyz"}));
  // "--handoff=" is not looked at on a first start
  EXPECT_EQ(take(registry, "take_pending_launcher_handoffs"), Json::array());
}

// A lone --handoff= argument at first start queues nothing and adds no current link.
TEST(DeepLinks, FirstStartHandoffArgumentIsIgnored) {
  Recorder rec;
  auto links = rec.make({"/opt/talvex-ads", "--handoff=" + kTicket});
  links->queue_start_links();
  EXPECT_EQ(links->handoff_tickets().take(), std::vector<std::string>{});
  EXPECT_TRUE(links->current_links().empty());
}

// On a second start, a lone talvex-ads link argument goes through the new-link path
// (deep-link-opened plus its own event) and is also classified as an argument, so SSO and ticket
// links show up twice. --handoff= and bare tickets are not links and show up once. Two or more
// arguments skip the new-link path and are classified one by one. Every case raises the window at
// least once.
TEST(DeepLinks, SecondStarts) {
  const std::string sso = "talvex-ads://sso/result?code=abc";
  const std::string ticket_link = "talvex-ads://handoff?ticket=" + kTicket;
  struct {
    const char *name;
    std::vector<std::string> argv;
    std::vector<std::string> events, sso_queue, ticket_queue, current;
  } cases[] = {
      {"lone SSO link: through the new-link event and as an argument",
       {"/opt/talvex-ads", sso},
       {"deep-link-opened", "sso-result", "sso-result"},
       {"code=abc", "code=abc"},
       {},
       {sso}},
      {"lone ticket link: delivered twice as well",
       {"/opt/talvex-ads", ticket_link},
       {"deep-link-opened", "launcher-handoff", "launcher-handoff"},
       {},
       {kTicket, kTicket},
       {ticket_link}},
      {"handoff argument: once",
       {"/opt/talvex-ads", "--handoff=" + kTicket},
       {"launcher-handoff"},
       {},
       {kTicket},
       {}},
      {"bare ticket: once",
       {"/opt/talvex-ads", kUpperTicket},
       {"launcher-handoff"},
       {},
       {kUpperTicket},
       {}},
      {"two arguments: no new link, each classified",
       {"/opt/talvex-ads", sso, "--handoff=" + kTicket},
       {"sso-result", "launcher-handoff"},
       {"code=abc"},
       {kTicket},
       {}},
      {"no arguments: only raises the window", {"/opt/talvex-ads"}, {}, {}, {}, {}},
      {"business link: new link only",
       {"/opt/talvex-ads", "talvex-ads://business/x?v=1"},
       {"deep-link-opened"},
       {},
       {},
       {"talvex-ads://business/x?v=1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    auto links = rec.make();
    links->on_second_start(c.argv);
    EXPECT_EQ(rec.names(), c.events);
    EXPECT_EQ(links->sso_results().take(), c.sso_queue);
    EXPECT_EQ(links->handoff_tickets().take(), c.ticket_queue);
    EXPECT_EQ(links->current_links(), c.current);
    EXPECT_GE(rec.raised, 1);
  }
}

// While the hook handles launcher-handoff it already finds the ticket in the queue, which shows
// the item is queued before it is announced; the payload is the ticket itself.
TEST(DeepLinks, EventsCarryTheItemAfterItIsQueued) {
  auto links = std::make_shared<DeepLinks>(std::make_shared<PendingSsoResults>(),
                                           std::make_shared<PendingHandoffTickets>());
  std::vector<std::vector<std::string>> seen_in_queue;
  Json payload;
  links->set_hooks({[&](const std::string &event, const Json &p) {
                      if (event == "launcher-handoff") {
                        payload = p;
                        // take() empties the queue here, which is why the test checks
                        // seen_in_queue rather than the queue afterwards.
                        seen_in_queue.push_back(links->handoff_tickets().take());
                      }
                    },
                    {}});
  links->on_second_start({"/opt/talvex-ads", "--handoff=" + kTicket});
  EXPECT_EQ(payload, Json(kTicket));
  ASSERT_EQ(seen_in_queue.size(), 1u);
  EXPECT_EQ(seen_in_queue[0], std::vector<std::string>{kTicket});
}

// A payload containing a non-string element, or text that is not JSON, is dropped whole. A valid
// array is handled item by item: strings that are not links, such as "x", are skipped and the rest
// are queued in order.
TEST(DeepLinks, NewLinkHandlerIgnoresBadPayloadsAsAWhole) {
  Recorder rec;
  auto links = rec.make();
  links->on_new_links(R"(["talvex-ads://sso/result?a=1", 5])");
  links->on_new_links("not json");
  EXPECT_TRUE(rec.events.empty());
  links->on_new_links(R"(["talvex-ads://sso/result?a=1", "x", "talvex-ads://sso/result?a=2"])");
  EXPECT_EQ(rec.names(), (std::vector<std::string>{"sso-result", "sso-result"}));
  EXPECT_EQ(links->sso_results().take(), (std::vector<std::string>{"a=1", "a=2"}));
}

// With more than one argument, the empty query of sso/result? is classified and announced with an
// empty payload, yet nothing empty is queued.
TEST(DeepLinks, EmptySsoResultIsAnnouncedButNotQueued) {
  Recorder rec;
  auto links = rec.make();
  links->on_second_start({"/opt/talvex-ads", "x", "talvex-ads://sso/result?"});
  EXPECT_EQ(rec.events, (std::vector<std::pair<std::string, Json>>{{"sso-result", ""}}));
  EXPECT_TRUE(links->sso_results().take().empty());
}

// Both hooks throw, yet the ticket must still be queued, and on_second_start must return without
// the exceptions escaping.
TEST(DeepLinks, FailingHooksDoNotLoseItems) {
  auto links = std::make_shared<DeepLinks>(std::make_shared<PendingSsoResults>(),
                                           std::make_shared<PendingHandoffTickets>());
  links->set_hooks({[](const std::string &, const Json &) { throw std::runtime_error("gone"); },
                    [] { throw std::runtime_error("no window"); }});
  links->on_second_start({"/opt/talvex-ads", kTicket});
  EXPECT_EQ(links->handoff_tickets().take(), std::vector<std::string>{kTicket});
}

// Two threads each append 500 SSO links through on_new_links while the main thread keeps draining
// through the command. In the end all 1000 items must come out exactly once, and each thread's
// items in the order that thread sent them.
TEST(DeepLinks, DrainsInArrivalOrderAcrossThreads) {
  auto links = std::make_shared<DeepLinks>(std::make_shared<PendingSsoResults>(),
                                           std::make_shared<PendingHandoffTickets>());
  CommandRegistry registry;
  register_link_commands(registry, links);
  constexpr int kPerThread = 500;
  std::atomic<int> finished{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 2; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        links->on_new_links(Json::array({"talvex-ads://sso/result?t=" + std::to_string(t) +
                                         "&i=" + std::to_string(i)})
                                .dump());
      ++finished;
    });
  // Drain while the writers are still appending, then once more after they are done.
  std::vector<std::string> drained;
  auto drain = [&] {
    for (auto &item : take(registry, "take_pending_sso_results"))
      drained.push_back(item.get<std::string>());
  };
  while (finished < 2)
    drain();
  for (auto &w : writers)
    w.join();
  drain();
  ASSERT_EQ(drained.size(), 2u * kPerThread);
  // per writer, items come out in the order they went in
  int next[2] = {0, 0};
  for (const auto &d : drained) {
    // Every item starts with "t=", so d[2] is the writer's digit, 0 or 1, which indexes next.
    int t = d[2] - '0';
    EXPECT_EQ(d, "t=" + std::to_string(t) + "&i=" + std::to_string(next[t]));
    ++next[t];
  }
  // One more drain after everything has been taken yields an empty array.
  EXPECT_EQ(take(registry, "take_pending_sso_results"), Json::array());
}

} // namespace
} // namespace talvex
