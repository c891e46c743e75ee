// talvex-sibling: plays the other programs of the family against the same session files and links.
#include <cstdio>
#include <cstring>
#include <string>

// Each family of subcommands lives in its own file and is listed once below.
int session_main(int argc, char **argv);
extern const char kSessionUsage[];
int handoff_main(int argc, char **argv);
int open_link_main(int argc, char **argv);
int seller_main(int argc, char **argv);
extern const char kSellerUsage[];
extern const char kHandoffUsage[];
extern const char kOpenLinkUsage[];

namespace {

struct Subcommand {
  const char *name;
  int (*run)(int argc, char **argv); // argv[0] is the subcommand's name
  const char *usage;
};

const Subcommand kSubcommands[] = {
    {"session", session_main, kSessionUsage},
#ifndef _WIN32 // the links are sent through POSIX process and desktop calls
    {"handoff", handoff_main, kHandoffUsage},
    {"open-link", open_link_main, kOpenLinkUsage},
    {"seller", seller_main, kSellerUsage},
#endif
};

void usage(std::FILE *out) {
  std::fputs("usage: talvex-sibling <command> [args]\n\n"
             "Stands in for the sibling programs of the family: it follows the same session file\n"
             "rules (TALVEX_SESSION_RUNTIME_DIR selects the directory) and sends the same links.\n",
             out);
  for (const auto &sub : kSubcommands)
    std::fprintf(out, "\n%s", sub.usage);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    usage(stdout);
    return 0;
  }
  for (const auto &sub : kSubcommands)
    if (std::strcmp(argv[1], sub.name) == 0)
      return sub.run(argc - 1, argv + 1);
  std::fprintf(stderr, "talvex-sibling: unknown command %s\n", argv[1]);
  usage(stderr);
  return 2;
}
