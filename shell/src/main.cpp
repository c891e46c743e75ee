// talvex-ads: the desktop shell. Everything happens in the platform layer's run routine, which
// returns when the main window has been closed.
#include "platform.hpp"

int main(int argc, char **argv) { return talvex::platform::run(argc, argv); }
