// Clients that misbehave at the connection level (slow requests, bodies without a length, event
// streams left behind) must not take the workers or stream slots everyone else needs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "http/event_hub.hpp"
#include "http/services.hpp"
#include "raw_http.hpp"
#include "server_fixture.hpp"

using talvex::Json;
using namespace talvex::testing;
using namespace std::chrono_literals;

namespace {

TEST(ConnectionLimits, SlowClientsDoNotHoldTheWorkers) {
  auto settings = test_settings();
  settings.worker_threads = 2;
  settings.max_streams = 1; // three workers in all
  settings.request_timeout_s = 1;
  TestServer server(settings);

  // More clients than workers stop halfway through their headers.
  std::vector<RawConnection> slow;
  for (int i = 0; i < 5; ++i) {
    slow.emplace_back(server.port());
    ASSERT_TRUE(slow.back().send("GET /api/v1/auth/sso/enforce-status?company=demo HTTP/1.1\r\n"
                                 "Host: 127.0.0.1\r\nX-Slow: "));
  }
  // A POST without Content-Length has no body and is answered at once, not read until the
  // client gives up.
  RawConnection no_length(server.port());
  ASSERT_TRUE(no_length.send("POST /api/v1/auth/logout HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));

  auto asked = std::chrono::steady_clock::now();
  auto cli = server.client();
  cli.set_read_timeout(4, 0);
  auto r = cli.Get("/api/v1/auth/sso/enforce-status?company=demo");
  ASSERT_TRUE(r) << "an ordinary request waited behind the slow clients";
  EXPECT_EQ(r->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 4s);

  EXPECT_TRUE(no_length.receive_until("\r\n\r\n", 4s)) << no_length.received();
  EXPECT_EQ(no_length.received().rfind("HTTP/1.1 204", 0), 0u) << no_length.received();
  // The slow ones were cut off at the request timeout.
  for (auto &c : slow)
    EXPECT_TRUE(c.closed_by_server(4s));
}

TEST(ConnectionLimits, StreamSlotsAreCappedPerUserAndFreedWhenTheClientLeaves) {
  auto settings = test_settings();
  settings.max_streams = 3;
  settings.max_streams_per_user = 2;
  TestServer server(settings);
  Tokens admin = server.login("demo", "admin");
  Tokens viewer = server.login("demo", "viewer");
  auto open_stream = [&](const Tokens &who) {
    RawConnection c(server.port());
    c.send("GET /api/v1/notifications/stream?access_token=" + who.access +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    c.receive_until("\r\n\r\n");
    return c;
  };
  auto status_of = [](const RawConnection &c) { return c.received().substr(0, 12); };

  RawConnection a1 = open_stream(admin), a2 = open_stream(admin);
  EXPECT_EQ(status_of(a1), "HTTP/1.1 200");
  EXPECT_EQ(status_of(a2), "HTTP/1.1 200");
  // One user cannot take the last slot; the refusal closes its connection at once.
  RawConnection a3 = open_stream(admin);
  EXPECT_EQ(status_of(a3), "HTTP/1.1 503");
  EXPECT_TRUE(a3.closed_by_server(2s));
  RawConnection v1 = open_stream(viewer);
  EXPECT_EQ(status_of(v1), "HTTP/1.1 200");

  // A client that goes away frees its slot within a second, not at the next keep-alive ping.
  auto &events = server.app().services().events;
  ASSERT_EQ(events.open_streams(), 3u);
  auto left = std::chrono::steady_clock::now();
  a1.close();
  while (events.open_streams() == 3 && std::chrono::steady_clock::now() - left < 5s)
    std::this_thread::sleep_for(10ms);
  EXPECT_LT(std::chrono::steady_clock::now() - left, 1500ms);
  RawConnection again = open_stream(admin);
  EXPECT_EQ(status_of(again), "HTTP/1.1 200");
}

} // namespace
