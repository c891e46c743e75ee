// Deep links and second-start arguments are outside input: any bytes must classify without a
// crash, and whatever is recognised must be a well-formed item. The input is split at NUL bytes
// into an argument list as a second start would forward it.
#include "deep_links.hpp"
#include "external_url.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

void check_item(const std::optional<talvex::LinkItem> &item) {
  if (!item)
    return;
  if (item->kind == talvex::LinkKind::HandoffTicket)
    check(talvex::is_handoff_ticket(item->value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  check_item(talvex::classify_link(input));
  (void)talvex::is_deep_link_url(input);
  (void)talvex::external_url_allowed(input);
  (void)talvex::parse_link_payload(input);

  std::vector<std::string> argv{"/opt/talvex-ads"};
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find('\0', start);
    if (end == std::string::npos)
      end = input.size();
    argv.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  auto links =
      std::make_shared<talvex::DeepLinks>(std::make_shared<talvex::PendingSsoResults>(),
                                          std::make_shared<talvex::PendingHandoffTickets>());
  std::size_t events = 0;
  links->set_hooks({[&](const std::string &, const talvex::Json &payload) {
                      check(payload.is_string() || payload.is_array());
                      (void)payload.dump(); // must be valid UTF-8 for the bridge
                      ++events;
                    },
                    {}});
  links->record_first_start(argv);
  links->queue_start_links();
  check(events == 0);
  links->on_second_start(argv);
  for (const auto &ticket : links->handoff_tickets().take())
    check(talvex::is_handoff_ticket(ticket));
  (void)links->sso_results().take();
  for (const auto &link : links->current_links())
    check(talvex::is_deep_link_url(link));
  return 0;
}
