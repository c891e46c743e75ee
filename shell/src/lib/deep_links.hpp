#pragma once
// Outside input that reaches the program through the operating system: links of the program's
// own scheme, a second start's arguments and the first start's arguments. Strings are only
// classified and queued here; nothing in them is executed, opened or used as a path.
#include "command_registry.hpp"
#include "pending_lists.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex {

enum class LinkKind { SsoResult, HandoffTicket };

struct LinkItem {
  LinkKind kind;
  std::string value;
  bool operator==(const LinkItem &) const = default;
};

// Event names the shell announces queued items with.
inline constexpr std::string_view kSsoResultEvent = "sso-result";
inline constexpr std::string_view kLauncherHandoffEvent = "launcher-handoff";
// The deep-link facility's own new-link event as the UI sees it (payload: array of URLs).
inline constexpr std::string_view kDeepLinkEvent = "deep-link-opened";

// Exactly 40 characters of 0-9, a-f, A-F.
bool is_handoff_ticket(std::string_view s);

// An absolute URL of the scheme "talvex-ads".
bool is_deep_link_url(std::string_view s);

// SSO result (the raw query of talvex-ads://sso/result?...), a ticket from a URL's "ticket"
// query parameter, a "--handoff=" argument, a bare ticket; nullopt for anything else.
std::optional<LinkItem> classify_link(std::string_view s);

// The deep-link facility's view of a first start: the first argument after the program path when
// it is a link of the scheme.
std::vector<std::string> first_start_links(const std::vector<std::string> &argv);

// The facility's view of a second start: the single argument after the program path when it is a
// link of the scheme.
std::optional<std::string> forwarded_link(const std::vector<std::string> &argv);

// A new-link payload: a JSON array of strings; nullopt when it is anything else.
std::optional<std::vector<std::string>> parse_link_payload(std::string_view json);

// Receives links and second starts, queues what it recognises, announces it when the UI is
// running and brings the main window to the front. Thread-safe.
class DeepLinks {
public:
  struct Hooks {
    EventSink emit;                       // to every window; may be empty
    std::function<void()> bring_to_front; // show, un-minimise, focus the main window; may be empty
  };

  DeepLinks(std::shared_ptr<PendingSsoResults> sso, std::shared_ptr<PendingHandoffTickets> tickets);

  void set_hooks(Hooks hooks);

  // First start: the facility records the program's own link among the arguments.
  void record_first_start(const std::vector<std::string> &argv);
  // Setup: queue the links the program was started with, without announcing (the UI is not
  // listening yet; it drains the lists when it starts).
  void queue_start_links();
  // The facility's new-link event: a JSON array of URLs, each classified and announced.
  void on_new_links(std::string_view payload_json);
  // A second start handed over its complete argument list (program path first).
  void on_second_start(const std::vector<std::string> &argv);

  std::vector<std::string> current_links() const;

  // Queue (when not empty), announce when asked, bring the main window to the front.
  void deliver(const LinkItem &item, bool announce);

  PendingSsoResults &sso_results() { return *sso_; }
  PendingHandoffTickets &handoff_tickets() { return *tickets_; }

private:
  void emit(std::string_view event, const Json &payload) const;
  void bring_to_front() const;

  std::shared_ptr<PendingSsoResults> sso_;
  std::shared_ptr<PendingHandoffTickets> tickets_;
  mutable std::mutex mutex_; // guards hooks_ and current_
  Hooks hooks_;
  std::vector<std::string> current_;
};

// take_pending_sso_results, take_pending_launcher_handoffs and get_current_deep_links.
void register_link_commands(CommandRegistry &registry, std::shared_ptr<DeepLinks> links);

} // namespace talvex
