/*
 * Seeds two demo companies and their users, creating only the companies and users that are still
 * missing. all_product_scopes is the master scope list, read_scopes derives the viewer's set from
 * it, and the SSO members get every scope but platform:admin. seed_demo_identity first asks, under
 * a read, which users are absent. It hashes passwords for just those users, one thread each, then
 * in a single write creates them and gives a newly created admin or viewer some welcome
 * notifications. Running it again on a seeded database adds nothing.
 */
#include "store/seed_identity.hpp"

#include <algorithm>
#include <map>
#include <thread>

#include "core/crypto.hpp"
#include "store/identity.hpp"

namespace talvex::store {

const std::vector<std::string> &all_product_scopes() {
  // The function-local static is built once, on first call, with thread-safe initialization, and
  // the returned reference stays valid for the life of the program.
  static const std::vector<std::string> scopes = {
      "launcher:ads:read",
      "platform:admin",
      "platform:orvane:read",
      "ads:campaign:read",
      "ads:campaign:manage",
      "ads:campaign:act",
      "ads:portfolio:read",
      "ads:portfolio:manage",
      "ads:ad-group:create",
      "ads:ad-group:manage",
      "ads:ad-group:delete",
      "ads:ad:create",
      "ads:ad:manage",
      "ads:ad:delete",
      "ads:product-target:read",
      "ads:product-target:manage",
      "ads:product-target:create",
      "ads:product-target:delete",
      "ads:report:read",
      "ads:report:act",
      "ads:automation:read",
      "ads:automation:create",
      "ads:automation:act",
      "ads:automation:manage",
      "ads:automation:delete",
      "ads:bidding-rule:read",
      "ads:bidding-rule:manage",
      "ads:schedule:read",
      "ads:schedule:manage",
      "ads:dayparting:manage",
      "ads:alert:read",
      "ads:alert:manage",
      "ads:warning:read",
      "ads:warning:manage",
      "ads:creative:read",
      "ads:creative:manage",
      "ads:creative:create",
      "ads:store:read",
      "ads:asset:read",
      "ads:asset:manage",
      "ads:snapshot:read",
      "ads:snapshot:create",
      "ads:snapshot:manage",
  };
  return scopes;
}

std::vector<std::string> read_scopes() {
  std::vector<std::string> out = {"launcher:ads:read", "platform:orvane:read"};
  // Keeps scopes that start with "ads:" and end with ":read". The size check keeps the compare
  // offset in range: "ads:report:read" has 15 characters, so the compare starts at index 10. The
  // two scopes outside "ads:" are added up front because the filter skips them.
  for (const auto &s : all_product_scopes())
    if (s.rfind("ads:", 0) == 0 && s.size() > 5 && s.compare(s.size() - 5, 5, ":read") == 0)
      out.push_back(s);
  return out;
}

namespace {

// One demo user's definition. When has_password is false, password_hash stays unset.
struct DemoUser {
  const char *username;
  const char *display_name;
  const char *email;
  std::vector<std::string> scopes;
  const char *status;
  bool sso_bound;
  bool has_password;
};

// Creates what is missing; returns the users created now (username → id).
std::map<std::string, int64_t> ensure_company(Connection &c, const CompanyRecord &company,
                                              const std::vector<DemoUser> &users,
                                              const std::vector<std::string> &hashes) {
  // Users are matched to hashes by index, so hashes must be at least as long as users. An entry is
  // read only for a user that is created here and has a password.
  std::map<std::string, int64_t> created;
  auto existing = find_company(c, company.slug);
  // An existing company is reused as it is, and its fields are not updated from company.
  int64_t company_id = existing ? existing->id : create_company(c, company);
  for (size_t i = 0; i < users.size(); ++i) {
    const auto &d = users[i];
    // A user already present under this username is skipped, so re-seeding keeps any edits made to
    // it. Only users created in this call appear in the result.
    if (find_user(c, company_id, d.username))
      continue;
    UserRecord u;
    u.company_id = company_id;
    u.username = d.username;
    u.display_name = d.display_name;
    u.email = d.email;
    if (d.has_password)
      u.password_hash = hashes[i];
    u.scopes = d.scopes;
    u.status = d.status;
    u.sso_bound = d.sso_bound;
    created[d.username] = create_user(c, u);
  }
  return created;
}

// A few notifications so the bell and the notification center have something to show.
void welcome_notifications(Connection &c, int64_t company_id, int64_t user_id) {
  // All items share one now, and each is back-dated by its age. For example, 40 * 60 * 1000 ms
  // puts the budget alert 40 minutes before now. The oldest item, at 26 hours, is already marked
  // read.
  const int64_t now = now_ms();
  struct Item {
    const char *title, *body, *type, *severity;
    Json data;
    int64_t age_ms;
    bool read;
  };
  const std::vector<Item> items = {
      {"欢迎使用 Talvex Ads", "演示企业已就绪：广告账户、活动与报表数据均为模拟数据。",
       "ads.message", "", Json::object(), 26 * 3600 * 1000LL, true},
      {"报表已生成",
       "SP 广告活动报表（近 7 天）已生成，可在报表页查看。",
       "ads.report",
       "",
       {{"link", "/reports/sp"}, {"reportKind", "sp_campaigns"}},
       3 * 3600 * 1000LL,
       false},
      {"预算即将用尽",
       "有广告活动今日花费已超过预算的 90%。\n请检查预算设置。",
       "ads.alert",
       "warning",
       {{"link", "/sp"}, {"threshold", "90%"}},
       40 * 60 * 1000LL,
       false},
  };
  for (const auto &it : items) {
    // An empty severity string is stored as NULL, not as empty text. data is stored as its dumped
    // JSON text, and category is always 'ads'.
    c.exec("INSERT INTO notifications (user_id, company_id, title, body, category, type, severity, "
           "data, is_read, created_at) VALUES (?, ?, ?, ?, 'ads', ?, ?, ?, ?, ?)",
           user_id, company_id, it.title, it.body, it.type,
           *it.severity ? std::optional<std::string>(it.severity) : std::nullopt, it.data.dump(),
           it.read, now - it.age_ms);
  }
}

} // namespace

void seed_demo_identity(Database &db, const std::string &password, int iterations) {
  const auto all = all_product_scopes();
  // The SSO members get every scope except platform:admin, which the erase-remove drops from this
  // copy.
  std::vector<std::string> sso_member = all;
  sso_member.erase(std::remove(sso_member.begin(), sso_member.end(), "platform:admin"),
                   sso_member.end());

  // admin and viewer are both sso_bound. outsider holds a single scope that is not in the product
  // list.
  const std::vector<DemoUser> demo = {
      {"admin", "Demo Admin", "admin@demo.example", all, "active", true, true},
      {"viewer", "Demo Viewer", "viewer@demo.example", read_scopes(), "active", true, true},
      {"outsider",
       "Demo Outsider",
       "outsider@demo.example",
       {"launcher:seller:read"},
       "active",
       false,
       true},
  };
  // These users cover the statuses active, left and unprovisioned, in bound and unbound variants.
  // The unprovisioned user has no password, so it is never hashed.
  const std::vector<DemoUser> sso = {
      {"alice", "Alice Chen", "alice@sso-demo.example", sso_member, "active", true, true},
      {"dave", "Dave Li", "dave@sso-demo.example", sso_member, "active", false, true},
      {"bob", "Bob Wang", "bob@sso-demo.example", sso_member, "left", true, true},
      {"carol", "Carol Zhou", "carol@sso-demo.example", sso_member, "unprovisioned", false, false},
  };

  // Hashing is the slow part; done outside the write lock, and only for users still missing.
  auto missing = [&](const char *slug, const std::vector<DemoUser> &users) {
    // Returns one flag per user, true when the user is absent. When the company itself does not
    // exist, every user is flagged.
    return db.read([&](Connection &c) {
      auto co = find_company(c, slug);
      std::vector<bool> need(users.size(), true);
      if (co)
        for (size_t i = 0; i < users.size(); ++i)
          need[i] = !find_user(c, co->id, users[i].username);
      return need;
    });
  };
  auto hash_all = [&](const std::vector<DemoUser> &users, const std::vector<bool> &need) {
    // Each worker writes only its own slot of the pre-sized vector, so no element is shared
    // between threads. All workers are joined before the vector is returned. Users that are not
    // needed or have no password keep an empty string.
    std::vector<std::string> hashes(users.size());
    std::vector<std::thread> workers;
    for (size_t i = 0; i < users.size(); ++i)
      if (need[i] && users[i].has_password)
        workers.emplace_back([&, i] { hashes[i] = crypto::hash_password(password, iterations); });
    for (auto &w : workers)
      w.join();
    return hashes;
  };
  // Hashes are computed before the write, so the write holds the lock only for inserts.
  // ensure_company checks again inside the write whether each user exists.
  auto demo_hashes = hash_all(demo, missing("demo", demo));
  auto sso_hashes = hash_all(sso, missing("sso-demo", sso));

  // Both companies are seeded inside one write callback.
  db.write([&](Connection &c) {
    CompanyRecord d;
    d.slug = "demo";
    d.name = "Demo Trading Co.";
    d.status = "active";
    d.sso_enabled = true;
    d.sso_provider = "feishu";
    auto created = ensure_company(c, d, demo, demo_hashes);
    // The company is looked up again to get its id, since ensure_company returns only the created
    // users. It exists by this point, so the dereference below has a value.
    auto company = find_company(c, "demo");
    // Only admin and viewer get notifications, and only when they were created in this run, so a
    // re-seed does not duplicate them.
    for (const char *name : {"admin", "viewer"})
      if (auto it = created.find(name); it != created.end())
        welcome_notifications(c, company->id, it->second);
    CompanyRecord s;
    s.slug = "sso-demo";
    s.name = "SSO Demo Co.";
    s.status = "active";
    s.sso_enabled = true;
    // Of the two companies, only this one sets sso_enforced.
    s.sso_enforced = true;
    s.sso_provider = "feishu";
    ensure_company(c, s, sso, sso_hashes);
  });
}

} // namespace talvex::store
