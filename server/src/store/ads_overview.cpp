#include "store/ads_overview.hpp"

#include "store/ads_store.hpp"

namespace talvex::store::overview {

namespace {
std::optional<std::string> known(std::optional<std::string> v) {
  if (v && v->empty())
    return std::nullopt;
  return v;
}
} // namespace

std::vector<AccountHead> connected_accounts(Connection &c, std::int64_t enterprise_id) {
  auto s = c.query("SELECT id, account_name, profile_id, currency_code, timezone, is_active, "
                   "auth_status FROM ads_accounts WHERE enterprise_id = ? AND is_active = 1 "
                   "ORDER BY id",
                   enterprise_id);
  std::vector<AccountHead> out;
  while (s.step()) {
    AccountHead a;
    a.id = s.int64(0);
    a.name = s.text(1);
    a.profile_id = known(s.opt_text(2));
    a.currency = known(s.opt_text(3));
    a.timezone = known(s.opt_text(4));
    a.usable = ads::account_usable(s.int64(5) != 0, s.opt_text(6));
    out.push_back(std::move(a));
  }
  return out;
}

std::map<std::int64_t, std::string> campaign_names(Connection &c, std::int64_t enterprise_id,
                                                   const std::vector<std::int64_t> &ids) {
  std::map<std::int64_t, std::string> out;
  for (std::int64_t id : ids) {
    auto s = c.query("SELECT campaign_name FROM ads_campaigns WHERE id = ? AND enterprise_id = ?",
                     id, enterprise_id);
    if (s.step())
      out.emplace(id, s.text(0));
  }
  return out;
}

} // namespace talvex::store::overview
