// Feeds arbitrary bytes to the session file reader and, when they are JSON, to the write
// command's argument check. Whatever is accepted must write out and read back unchanged.
#include "session_commands.hpp"
#include "session_record.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
void require(bool ok) {
  if (!ok)
    std::abort();
}

void round_trip(const talvex::Session &session) {
  auto text = talvex::serialize_session(session);
  require(text.ok());
  auto again = talvex::parse_session(text.value());
  require(again.ok() && again.value() == session);
  require(!talvex::identity_key(session).empty());
  require(talvex::session_view(session)["userKey"] == talvex::identity_key(session));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  if (auto parsed = talvex::parse_session(text); parsed.ok())
    round_trip(parsed.value());

  auto args = talvex::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!args.is_discarded()) {
    if (auto write = talvex::parse_session_write_args(args); write.ok()) {
      auto record = write.value().record;
      record.updatedAt = 1;
      round_trip(record);
    }
  }
  return 0;
}
