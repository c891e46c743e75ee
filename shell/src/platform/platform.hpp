#pragma once
// The platform layer: builds the application, runs it and returns the process exit status.
namespace talvex::platform {

int run(int argc, char **argv);

} // namespace talvex::platform
