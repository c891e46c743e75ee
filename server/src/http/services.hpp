#pragma once
// What every handler and background job may use. Owned by the App (app/app.hpp); families keep
// the reference they are given.
#include <atomic>
#include <string>

#include "core/clock.hpp"
#include "core/settings.hpp"

namespace talvex::store {
class Database;
class FaultControl;
} // namespace talvex::store

namespace talvex::http {

class TokenService;
class FamilyStates;
class EventHub;
class Notifier;

struct Services {
  const Settings &settings;
  store::Database &db;
  Clock &clock;                // simulated time for background work (accelerated; tests move it)
  store::FaultControl &faults; // fault settings of the simulated platform
  TokenService &tokens;        // access tokens and sessions
  EventHub &events;            // per-user event streams
  Notifier &notifier;          // create notifications (stored and pushed to open streams)
  FamilyStates &states;        // what the families' start made (family.hpp)
  std::string public_origin;   // e.g. "http://127.0.0.1:8787", for links the server hands out
  std::atomic<bool> stopping{false};
};

} // namespace talvex::http
