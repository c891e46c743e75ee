# Third-party code for the Windows build, all compiled here with the cross compiler:
# - nlohmann/json: header-only; the host's Debian headers, reached through a directory of their
#   own so the host's C library headers never shadow MinGW's.
# - GoogleTest: Debian's `googletest` source package (/usr/src/googletest).
# - Brotli: Debian's source package, unpacked by scripts/setup (there is no MinGW package).
set(TALVEX_GOOGLETEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
set(TALVEX_BROTLI_SRC /usr/local/src/talvex-windows/brotli CACHE PATH "Brotli sources")

set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
if(NOT EXISTS ${host_headers}/nlohmann)
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann/json headers missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/nlohmann ${host_headers}/nlohmann SYMBOLIC)
endif()
add_library(talvex_json INTERFACE)
target_include_directories(talvex_json SYSTEM INTERFACE ${host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS talvex_json)

if(NOT EXISTS ${TALVEX_GOOGLETEST_SRC}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources missing at ${TALVEX_GOOGLETEST_SRC}: run scripts/setup")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${TALVEX_GOOGLETEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(NOT EXISTS ${TALVEX_BROTLI_SRC}/c/include/brotli/decode.h)
  message(FATAL_ERROR "Brotli sources missing at ${TALVEX_BROTLI_SRC}: run scripts/setup")
endif()
file(GLOB brotli_common ${TALVEX_BROTLI_SRC}/c/common/*.c)
file(GLOB brotli_dec ${TALVEX_BROTLI_SRC}/c/dec/*.c)
file(GLOB brotli_enc ${TALVEX_BROTLI_SRC}/c/enc/*.c)
add_library(talvex_brotlidec STATIC ${brotli_common} ${brotli_dec})
target_include_directories(talvex_brotlidec SYSTEM PUBLIC ${TALVEX_BROTLI_SRC}/c/include)
# The encoder only builds small asset tables in the tests.
add_library(talvex_brotlienc STATIC EXCLUDE_FROM_ALL ${brotli_enc})
target_link_libraries(talvex_brotlienc PUBLIC talvex_brotlidec)
