// The JSON text a page posts to the command bridge: any text must either dispatch with an object
// of arguments or be refused with an error, never crash.
#include "bridge_message.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const talvex::CommandRegistry registry = [] {
    talvex::CommandRegistry r;
    r.add("echo", [](const talvex::Json &args) -> talvex::Result<talvex::Json> {
      if (!args.is_object())
        std::abort();
      return args;
    });
    return r;
  }();
  auto result = talvex::handle_bridge_message(
      registry, std::string_view(reinterpret_cast<const char *>(data), size));
  if (result && talvex::Json::parse(result.value(), nullptr, false).is_discarded())
    std::abort();
  return 0;
}
