// talvex-sibling handoff / open-link: the launcher's and the seller program's links to this
// program. They hand strings to the program or the desktop exactly as those siblings do; nothing
// here goes through a shell.
#ifndef _WIN32
#include "deep_links.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Passed to posix_spawnp so the started program inherits this process's environment.
extern char **environ;

// Declared extern so the subcommand table in main.cpp can refer to these strings.
extern const char kHandoffUsage[] =
    "handoff TICKET [--program PATH] [--no-wait]\n"
    "    Starts the program with \"--handoff=\" TICKET, as the launcher does (TICKET: 40\n"
    "    hexadecimal characters). The program is PATH, else $TALVEX_ADS_BIN, else\n"
    "    ../../shell/talvex-ads next to this executable. Waits for it and exits with its status\n"
    "    (a second start hands over and ends at once) unless --no-wait.\n";
extern const char kOpenLinkUsage[] =
    "open-link URL [--direct [--program PATH]] [--no-wait]\n"
    "    Opens URL through the desktop (xdg-open), as a browser or the seller program would; with\n"
    "    --direct starts the program with URL as its only argument instead.\n";

namespace {

// Chooses the program in order: a non-empty TALVEX_ADS_BIN, then a path next to this executable,
// and only when the executable's path cannot be read a bare name looked up in PATH.
std::string default_program() {
  if (const char *env = std::getenv("TALVEX_ADS_BIN"); env && *env)
    return env;
  char self[PATH_MAX];
  // readlink does not terminate the string, so one byte is kept free for the terminator written
  // below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return "talvex-ads";
  self[n] = '\0';
  std::string dir(self);
  // Cuts the file name: /b/tools/sibling/talvex-sibling gives
  // /b/tools/sibling/../../shell/talvex-ads.
  dir.erase(dir.rfind('/'));
  return dir + "/../../shell/talvex-ads";
}

// Runs argv[0] (looked up in PATH when it has no slash). Exit status, or -1 when it cannot start.
int run(const std::vector<std::string> &args, bool wait) {
  // The pointers point into args, which must outlive the spawn; the const_cast only fits the
  // call's signature.
  std::vector<char *> argv;
  for (const auto &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, hence strerror(rc).
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    std::fprintf(stderr, "talvex-sibling: cannot start %s: %s\n", argv[0], std::strerror(rc));
    return -1;
  }
  if (!wait) {
    // Without waiting, the child's pid goes to standard output so a caller can follow it.
    std::printf("%d\n", static_cast<int>(pid));
    return 0;
  }
  int status = 0;
  // Waiting is retried when a signal interrupts it; any other failure gives -1.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  std::fprintf(stderr, "talvex-sibling: %s ended by signal %d\n", argv[0], WTERMSIG(status));
  // A signalled child maps to 128 plus the signal number, as shells report it: signal 15 gives
  // 143.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

struct Options {
  std::vector<std::string> positional;
  std::string program;
  bool wait = true;
  bool direct = false;
  bool ok = true;
};

Options parse(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A --program with no value after it falls through to the unknown-option branch and fails the
    // parse; a lone "--" or "-" counts as positional.
    if (a == "--program" && i + 1 < argc)
      o.program = argv[++i];
    else if (a == "--no-wait")
      o.wait = false;
    else if (a == "--direct")
      o.direct = true;
    else if (a.starts_with("--") && a.size() > 2) {
      std::fprintf(stderr, "talvex-sibling: unknown option %s\n", a.c_str());
      o.ok = false;
    } else
      o.positional.push_back(a);
  }
  if (o.program.empty())
    o.program = default_program();
  return o;
}

// Maps -1 (could not start or wait) to 1; any child status passes through unchanged.
int status_of(int rc) { return rc < 0 ? 1 : rc; }

} // namespace

int handoff_main(int argc, char **argv) {
  Options o = parse(argc, argv);
  if (!o.ok || o.positional.size() != 1) {
    std::fputs(kHandoffUsage, stderr);
    return 2;
  }
  const std::string &ticket = o.positional[0];
  if (!talvex::is_handoff_ticket(ticket)) {
    std::fputs("talvex-sibling: a ticket is 40 hexadecimal characters\n", stderr);
    return 2;
  }
  // The ticket is joined to the flag as one argument, not two.
  return status_of(run({o.program, "--handoff=" + ticket}, o.wait));
}

int open_link_main(int argc, char **argv) {
  Options o = parse(argc, argv);
  if (!o.ok || o.positional.size() != 1) {
    std::fputs(kOpenLinkUsage, stderr);
    return 2;
  }
  const std::string &url = o.positional[0];
  if (o.direct)
    return status_of(run({o.program, url}, o.wait));
  // The link goes to xdg-open as a single argument vector entry, with no shell in between.
  return status_of(run({"xdg-open", url}, o.wait));
}
#endif
