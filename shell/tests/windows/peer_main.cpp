// talvex-windows-peer: the other Windows process in the tests. It writes or reads the session
// file in a loop, or starts as the single instance (first or second start), and reports on
// standard output so the test can wait on what it says.
#include "session_dir.hpp"
#include "session_fs.hpp"
#include "session_store.hpp"
#include "single_instance_windows.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

void say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool stop_requested(const fs::path &stop_file) { return fs::exists(stop_file); }

// Reads the session file until the stop file appears. With --crt it opens the file the way a
// plain C or C++ program does (no delete sharing), which is what keeps a writer's rename out.
int read_loop(const fs::path &stop_file, bool crt) {
  const auto file = talvex::session_files(talvex::session_directory()).session;
  long reads = 0, torn = 0, missing = 0;
  bool announced = false;
  while (!stop_requested(stop_file)) {
    std::optional<std::string> text;
    if (crt) {
      std::ifstream in(file, std::ios::binary);
      if (in) {
        std::ostringstream out;
        out << in.rdbuf();
        text = out.str();
      }
    } else if (auto read = talvex::read_whole_file(file)) {
      text = std::move(read).value();
    }
    if (!text) {
      ++missing;
    } else {
      ++reads;
      if (!talvex::parse_session(*text))
        ++torn;
    }
    if (!announced && reads > 0) {
      say("reading");
      announced = true;
    }
  }
  say("reads " + std::to_string(reads) + " torn " + std::to_string(torn) + " missing " +
      std::to_string(missing));
  return 0;
}

// First start: serves until the stop file appears, printing each hand-over. Second start: hands
// over its arguments and exits.
int instance(const std::string &app, const fs::path &stop_file, std::vector<std::string> argv) {
  auto claimed = talvex::SingleInstance::claim(app, argv, [](std::vector<std::string> received) {
    say("received " + nlohmann::json(received).dump());
  });
  if (!claimed) {
    say("error " + claimed.error());
    return 1;
  }
  if (!claimed.value()) {
    say("forwarded");
    return 0;
  }
  say("primary");
  while (!stop_requested(stop_file))
    std::this_thread::sleep_for(20ms);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 3 && args[1] == "read-loop")
    return read_loop(args[2], args.size() > 3 && args[3] == "--crt");
  if (args.size() >= 4 && args[1] == "instance") {
    std::vector<std::string> forwarded = {args[0]};
    forwarded.insert(forwarded.end(), args.begin() + 4, args.end());
    return instance(args[2], args[3], forwarded);
  }
  std::fputs("usage: talvex-windows-peer read-loop STOP-FILE [--crt]\n"
             "       talvex-windows-peer instance APP STOP-FILE [ARG...]\n",
             stderr);
  return 2;
}
