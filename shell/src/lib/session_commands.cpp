/*
 * Validates the arguments of the session write command and registers the three session commands.
 * Parsing walks the JSON object member by member and stops at the first failure, and every failure
 * text begins with "invalid arguments for write_session_credential: ". Each handler looks up the
 * session directory at call time and passes the session store's outcome through: an error text
 * becomes the command's rejection, and a successful write or clear answers JSON null.
 */
#include "session_commands.hpp"
#include "session_dir.hpp"
#include "session_store.hpp"

#include <limits>

namespace talvex {
namespace {

constexpr const char *kWrite = "write_session_credential";

Error argument_error(const std::string &what) {
  return Error{std::string("invalid arguments for ") + kWrite + ": " + what};
}

// A missing member and an explicit null both count as missing; a value of any other type is
// refused rather than converted.
Result<std::string> required_string(const Json &args, const char *key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null())
    return argument_error(std::string("missing ") + key);
  if (!it->is_string())
    return argument_error(std::string(key) + " must be a string");
  return it->get<std::string>();
}

// Absent and null both give an empty optional, so a page may omit the member or send null; only a
// value of another type fails.
Result<std::optional<std::string>> optional_string(const Json &args, const char *key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null())
    return std::optional<std::string>{};
  if (!it->is_string())
    return argument_error(std::string(key) + " must be a string or null");
  return std::optional<std::string>{it->get<std::string>()};
}

} // namespace

Result<SessionWriteArgs> parse_session_write_args(const Json &args) {
  if (!args.is_object())
    return argument_error("expected an object");
  SessionWriteArgs out;
  Session &s = out.record;

  auto access = required_string(args, "accessToken");
  if (!access)
    return Error{access.error()};
  s.accessToken = std::move(access).value();
  auto refresh = required_string(args, "refreshToken");
  if (!refresh)
    return Error{refresh.error()};
  s.refreshToken = std::move(refresh).value();
  auto id = optional_string(args, "idToken");
  if (!id)
    return Error{id.error()};
  s.idToken = std::move(id).value();

  auto expires = args.find("expiresAt");
  if (expires == args.end() || expires->is_null())
    return argument_error("missing expiresAt");
  // Takes only integers that fit in int64: a signed integer always passes, an unsigned one only up
  // to 9223372036854775807, so 9223372036854775808 is refused instead of going through
  // get<int64_t>. A floating number fails is_number_integer.
  bool in_range = expires->is_number_integer() &&
                  (!expires->is_number_unsigned() ||
                   expires->get<std::uint64_t>() <=
                       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!in_range)
    return argument_error("expiresAt must be an integer (milliseconds since the epoch)");
  s.expiresAt = expires->get<std::int64_t>();

  auto org = optional_string(args, "orgId");
  if (!org)
    return Error{org.error()};
  s.orgId = std::move(org).value();
  auto user = optional_string(args, "userKey");
  if (!user)
    return Error{user.error()};
  s.userKey = std::move(user).value();

  auto scopes = args.find("scopes");
  if (scopes == args.end() || scopes->is_null())
    return argument_error("missing scopes");
  if (!scopes->is_array())
    return argument_error("scopes must be an array of strings");
  // One element that is not a string rejects the whole call; an empty array is accepted.
  for (const auto &scope : *scopes) {
    if (!scope.is_string())
      return argument_error("scopes must be an array of strings");
    s.scopes.push_back(scope.get<std::string>());
  }

  auto by = required_string(args, "updatedBy");
  if (!by)
    return Error{by.error()};
  s.updatedBy = std::move(by).value();

  // The guard is optional: absent or null means an unguarded write. An error from
  // parse_write_guard gets the same prefix as the other argument errors.
  if (auto guard = args.find("expectedSession"); guard != args.end() && !guard->is_null()) {
    auto parsed = parse_write_guard(*guard);
    if (!parsed)
      return argument_error(parsed.error());
    out.guard = std::move(parsed).value();
  }
  return out;
}

void register_session_commands(CommandRegistry &registry) {
  // The arguments are ignored, and the store's view is handed to the page unchanged.
  registry.add("read_session_credential", [](const Json &) -> Result<Json> {
    return read_session_credential_view(session_directory());
  });

  registry.add(kWrite, [](const Json &args) -> Result<Json> {
    auto parsed = parse_session_write_args(args);
    if (!parsed)
      return Error{parsed.error()};
    // The record is moved into the store while the guard is passed along; nothing is written when
    // parsing failed above.
    auto written =
        write_session(session_directory(), std::move(parsed.value().record), parsed.value().guard);
    if (!written)
      return Error{written.error()};
    return Json(nullptr);
  });

  registry.add("clear_session_credential", [](const Json &) -> Result<Json> {
    auto cleared = clear_session(session_directory());
    if (!cleared)
      return Error{cleared.error()};
    return Json(nullptr);
  });
}

} // namespace talvex
