# What the Windows cross-build takes from this machine besides the compiler and Wine.

# fmt and nlohmann-json serve header-only from Debian's headers. Only their own folders go on
# the include path, never /usr/include, whose other headers are the host's.
set(KORVANE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${KORVANE_HOST_HEADERS})
foreach(folder fmt nlohmann)
  file(CREATE_LINK /usr/include/${folder} ${KORVANE_HOST_HEADERS}/${folder} SYMBOLIC)
endforeach()
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt INTERFACE ${KORVANE_HOST_HEADERS})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${KORVANE_HOST_HEADERS})

# Test programs find the programs they start beside themselves.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Programs of the build (the tests and their helpers) run under Wine, in a prefix of the build.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/wine/run
    ${CMAKE_BINARY_DIR}/wine-prefix)

# The programs are linked -static, so that they run without DLLs beside them: zlib too.
set(ZLIB_USE_STATIC_LIBS ON)

include(cmake/webview2_sdk.cmake)

# The setup program is built with Debian's makensis (packaging/).
include(cmake/setup_program.cmake)
