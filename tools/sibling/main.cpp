// talvex-sibling: plays the other programs of the family against the same session files and links.
#include <cstdio>
#include <cstring>
#include <string>

namespace {
void usage() {
  std::fputs("usage: talvex-sibling <command> [args]\n", stderr);
}
} // namespace

int main(int argc, char **argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    usage();
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "talvex-sibling: unknown command %s\n", argv[1]);
  usage();
  return 2;
}
