/*
 * Keeps one release train per channel in release_trains, with its components in
 * release_components. read_release_train assembles both into JSON, replace_release_train rewrites
 * them, and ensure_release_train writes only for a channel that has no train yet.
 */
#include "store/release_train.hpp"

namespace talvex::store {

Json read_release_train(Connection &c, const std::string &channel) {
  auto t = c.query("SELECT train, published_at FROM release_trains WHERE channel = ?", channel);
  // Without a train row the result is null, whatever components the channel has.
  if (!t.step())
    return nullptr;
  Json out = {{"channel", channel}, {"train", t.text(0)}, {"publishedAt", iso8601(t.int64(1))}};
  Json components = Json::array();
  // Components come in stored position order, with ties ordered by component name.
  auto s = c.query("SELECT component, component_type, version, min_version, enforcement, notes "
                   "FROM release_components WHERE channel = ? ORDER BY position, component",
                   channel);
  while (s.step()) {
    Json comp = {{"component", s.text(0)},
                 {"componentType", s.text(1)},
                 {"version", s.text(2)},
                 {"enforcement", s.text(4)}};
    // minVersion and notes appear only when their columns are not NULL.
    if (auto m = s.opt_text(3))
      comp["minVersion"] = *m;
    if (auto n = s.opt_text(5))
      comp["notes"] = *n;
    components.push_back(comp);
  }
  out["components"] = components;
  return out;
}

void replace_release_train(Connection &c, const std::string &channel, const std::string &train,
                           const std::vector<ReleaseComponent> &components, int64_t now) {
  c.exec("DELETE FROM release_trains WHERE channel = ?", channel);
  c.exec("INSERT INTO release_trains (channel, train, published_at) VALUES (?, ?, ?)", channel,
         train, now);
  // Positions number the components 0, 1, 2 … in the order given, which is the order
  // read_release_train returns them in.
  int pos = 0;
  for (const auto &r : components)
    c.exec("INSERT OR REPLACE INTO release_components (channel, component, component_type, "
           "version, min_version, enforcement, notes, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           channel, r.component, r.type, r.version, r.min_version, r.enforcement, r.notes, pos++);
}

void ensure_release_train(Connection &c, const std::string &channel, const std::string &train,
                          const std::vector<ReleaseComponent> &components, int64_t now) {
  // A channel that already has a train is left untouched, even if the components passed here
  // differ.
  if (!c.scalar_int("SELECT 1 FROM release_trains WHERE channel = ?", channel))
    replace_release_train(c, channel, train, components, now);
}

} // namespace talvex::store
