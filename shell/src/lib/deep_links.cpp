/*
 * Classifies strings that arrive from the operating system (first-start arguments, second-start
 * arguments, new-link payloads) into SSO results and handoff tickets. It queues them in the
 * pending lists and, when asked, announces them through the hooks. DeepLinks keeps the hooks and
 * the current links under one mutex. emit and bring_to_front copy a hook out under the lock and
 * call it only after releasing the lock, so a hook that calls back into DeepLinks does not block
 * on mutex_. Announcements reach the UI only after set_hooks; the registered commands read the
 * lists and current links back.
 */
#include "deep_links.hpp"
#include "url_parts.hpp"

#include <exception>
#include <utility>

namespace talvex {
namespace {

constexpr std::string_view kHandoffPrefix = "--handoff=";

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Form-style decoding of one query component: "+" is a blank, "%XX" a byte; a malformed escape
// stays as written.
std::string decode_component(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      // Two hex digits form one byte: "%2F" gives 2*16+15 = 47, and "a+b%2Fc" decodes to "a b/c".
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> ticket_from_query(std::string_view query) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // The last pair has no '&', so the query becomes empty and the loop ends. Empty pairs from
    // "&&" are skipped.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty())
      continue;
    auto eq = pair.find('=');
    // A pair without '=' has eq == npos, so the whole pair is the name and the value is empty,
    // which fails the ticket check.
    std::string name = decode_component(pair.substr(0, eq));
    if (name != "ticket")
      continue;
    std::string value =
        eq == std::string_view::npos ? std::string{} : decode_component(pair.substr(eq + 1));
    // A "ticket" value that fails the check does not end the search, so a later valid "ticket"
    // parameter is still found.
    if (is_handoff_ticket(value))
      return value;
  }
  return std::nullopt;
}

} // namespace

bool is_handoff_ticket(std::string_view s) {
  if (s.size() != 40)
    return false;
  for (char c : s)
    if (hex_value(c) < 0)
      return false;
  return true;
}

bool is_deep_link_url(std::string_view s) {
  auto url = split_url(s);
  return url && url->scheme == "talvex-ads";
}

std::optional<LinkItem> classify_link(std::string_view s) {
  if (auto url = split_url(s)) {
    // The SSO value is the raw query, still undecoded.
    if (url->scheme == "talvex-ads" && url->host == "sso" && url->path == "/result" && url->query)
      return LinkItem{LinkKind::SsoResult, *url->query};
    // This applies to a query of any scheme, so an https address carrying a valid ticket parameter
    // also yields a ticket.
    if (url->query)
      if (auto ticket = ticket_from_query(*url->query))
        return LinkItem{LinkKind::HandoffTicket, std::move(*ticket)};
  }
  // The argument must be "--handoff=" followed by exactly 40 hex characters.
  if (s.size() == kHandoffPrefix.size() + 40 && s.starts_with(kHandoffPrefix) &&
      is_handoff_ticket(s.substr(kHandoffPrefix.size())))
    return LinkItem{LinkKind::HandoffTicket, std::string(s.substr(kHandoffPrefix.size()))};
  if (is_handoff_ticket(s))
    return LinkItem{LinkKind::HandoffTicket, std::string(s)};
  return std::nullopt;
}

std::vector<std::string> first_start_links(const std::vector<std::string> &argv) {
  // Only argv[1] is checked; any later arguments are ignored on a first start.
  if (argv.size() >= 2 && is_deep_link_url(argv[1]))
    return {argv[1]};
  return {};
}

std::optional<std::string> forwarded_link(const std::vector<std::string> &argv) {
  // A second start forwards a link only when there is exactly one argument after the program path.
  if (argv.size() == 2 && is_deep_link_url(argv[1]))
    return argv[1];
  return std::nullopt;
}

std::optional<std::vector<std::string>> parse_link_payload(std::string_view json) {
  Json value = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  // One element that is not a string rejects the whole payload.
  if (!value.is_array())
    return std::nullopt;
  std::vector<std::string> urls;
  for (const auto &item : value) {
    if (!item.is_string())
      return std::nullopt;
    urls.push_back(item.get<std::string>());
  }
  return urls;
}

DeepLinks::DeepLinks(std::shared_ptr<PendingSsoResults> sso,
                     std::shared_ptr<PendingHandoffTickets> tickets)
    : sso_(std::move(sso)), tickets_(std::move(tickets)) {}

void DeepLinks::set_hooks(Hooks hooks) {
  std::lock_guard lock(mutex_);
  hooks_ = std::move(hooks);
}

void DeepLinks::record_first_start(const std::vector<std::string> &argv) {
  auto links = first_start_links(argv);
  std::lock_guard lock(mutex_);
  current_ = std::move(links);
}

void DeepLinks::queue_start_links() {
  // current_links returns a copy, so classification and delivery run without the mutex held.
  for (const auto &link : current_links())
    if (auto item = classify_link(link))
      deliver(*item, /*announce=*/false);
}

void DeepLinks::on_new_links(std::string_view payload_json) {
  auto urls = parse_link_payload(payload_json);
  if (!urls)
    return;
  for (const auto &url : *urls)
    if (auto item = classify_link(url))
      deliver(*item, /*announce=*/true);
}

void DeepLinks::on_second_start(const std::vector<std::string> &argv) {
  if (auto link = forwarded_link(argv)) {
    {
      std::lock_guard lock(mutex_);
      // current_ is updated before the event is emitted, so a UI that reacts by calling
      // get_current_deep_links already sees the new link.
      current_ = {*link};
    }
    Json payload = Json::array({*link});
    emit(kDeepLinkEvent, payload);
    on_new_links(payload.dump());
  }
  // Every argument is classified, so a "--handoff=" argument or a bare ticket anywhere in the list
  // is queued and announced.
  for (const auto &arg : argv)
    if (auto item = classify_link(arg))
      deliver(*item, /*announce=*/true);
  // The window is raised even when nothing matched, so a plain second start still brings it
  // forward.
  bring_to_front();
}

std::vector<std::string> DeepLinks::current_links() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void DeepLinks::deliver(const LinkItem &item, bool announce) {
  const bool sso = item.kind == LinkKind::SsoResult;
  // Both lists share the PendingList base; the cast gives the conditional's two operands the same
  // type.
  PendingList &list = sso ? static_cast<PendingList &>(*sso_) : *tickets_;
  list.push(item.value);
  if (announce)
    emit(sso ? kSsoResultEvent : kLauncherHandoffEvent, item.value);
  // Every delivered item raises the window, including the unannounced ones queued at startup.
  bring_to_front();
}

void DeepLinks::emit(std::string_view event, const Json &payload) const {
  EventSink sink;
  {
    std::lock_guard lock(mutex_);
    sink = hooks_.emit;
  }
  if (!sink)
    return;
  try {
    sink(std::string(event), payload);
  } catch (const std::exception &) {
    // An event that cannot be sent is dropped; the item stays queued for the next drain.
  }
}

void DeepLinks::bring_to_front() const {
  std::function<void()> raise;
  {
    std::lock_guard lock(mutex_);
    raise = hooks_.bring_to_front;
  }
  if (!raise)
    return;
  try {
    raise();
  } catch (const std::exception &) {
  }
}

void register_link_commands(CommandRegistry &registry, std::shared_ptr<DeepLinks> links) {
  registry.add("take_pending_sso_results",
               [links](const Json &) -> Result<Json> { return Json(links->sso_results().take()); });
  registry.add("take_pending_launcher_handoffs", [links](const Json &) -> Result<Json> {
    return Json(links->handoff_tickets().take());
  });
  registry.add("get_current_deep_links",
               [links](const Json &) -> Result<Json> { return Json(links->current_links()); });
}

} // namespace talvex
