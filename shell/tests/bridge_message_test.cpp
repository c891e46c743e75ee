#include "bridge_message.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace talvex {
namespace {

TEST(BridgeMessage, DispatchAndErrors) {
  CommandRegistry registry;
  registry.add("echo", [](const Json &args) -> Result<Json> { return args; });
  registry.add("refuse", [](const Json &) -> Result<Json> { return Error{"session lock busy"}; });
  registry.add("throws", [](const Json &) -> Result<Json> { throw std::runtime_error("boom"); });
  registry.add("text", [](const Json &) -> Result<Json> { return Json("中\u2028\xff"); });
  struct {
    std::string message, expected;
  } cases[] = {
      {R"({"command":"echo","args":{"a":[1,"x"]}})", R"(ok {"a":[1,"x"]})"},
      {R"({"command":"echo"})", "ok {}"},
      {R"({"command":"echo","args":null})", "ok {}"},
      {R"({"command":"text"})", R"(ok "\u4e2d\u2028\ufffd")"},
      {R"({"command":"refuse","args":{}})", "error session lock busy"},
      {R"({"command":"nope","args":{}})", "error command nope not found"},
      {R"({"command":"throws"})", "error throws failed: boom"},
      {R"({"command":"echo","args":[1]})",
       "error invalid arguments for echo: expected a JSON object"},
      {R"({"command":"echo","args":"x"})",
       "error invalid arguments for echo: expected a JSON object"},
      {R"({"command":""})", "error invalid command message: missing command name"},
      {R"({"command":5})", "error invalid command message: missing command name"},
      {R"(["echo"])", "error invalid command message"},
      {"{", "error invalid command message"},
      {"", "error invalid command message"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    auto r = handle_bridge_message(registry, c.message);
    // Both outcomes are folded into one prefixed string, so a case can expect either one.
    EXPECT_EQ(r ? "ok " + r.value() : "error " + r.error(), c.expected);
  }
}

} // namespace
} // namespace talvex
