# Test helpers shared by every tests/ folder.
if(NOT KORVANE_FUZZ)
  if(CMAKE_CROSSCOMPILING)
    # GoogleTest from Debian's sources, built with the cross compiler (it names its targets
    # GTest::gtest, GTest::gmock, ... itself).
    set(INSTALL_GTEST OFF)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(library gtest gtest_main gmock gmock_main)
      target_compile_options(${library} PRIVATE -Wno-error)
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

# korvane_test(<name> SOURCES ... LIBS ... [LABEL unit|integration|e2e] [EXCLUDE <gtest pattern>]
#              [LOCK <resource>])
# One GoogleTest program; every test case becomes a CTest test with the label, except those the
# EXCLUDE pattern names (where the system under the test cannot keep what the test checks).
# LOCK: the test cases share something of the machine and run one at a time.
# Not built in the fuzz configuration.
function(korvane_test name)
  cmake_parse_arguments(T "" "LABEL;EXCLUDE;LOCK" "SOURCES;LIBS" ${ARGN})
  if(KORVANE_FUZZ)
    return()
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  # Cross-built tests are listed when CTest runs them (under the emulator), not at build time.
  if(CMAKE_CROSSCOMPILING)
    set(discovery PRE_TEST)
  else()
    set(discovery POST_BUILD)
  endif()
  set(filter "*")
  if(T_EXCLUDE)
    set(filter "-${T_EXCLUDE}")
  endif()
  set(lock "")
  if(T_LOCK)
    set(lock RESOURCE_LOCK ${T_LOCK})
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${T_LABEL} ${lock} DISCOVERY_TIMEOUT 60
                       DISCOVERY_MODE ${discovery} TEST_FILTER ${filter})
  set_property(GLOBAL APPEND PROPERTY KORVANE_TEST_PROGRAMS "${T_LABEL} $<TARGET_FILE:${name}>")
endfunction()

# korvane_display_test(<name> SOURCES ... LIBS ...)
# A Windows GoogleTest program whose tests show windows: run whole as one CTest test on an X
# server with a system tray of its own, in the display tests' Wine prefix
# (tests/support/wine/run-on-display), one such program at a time. Not built in the fuzz
# configuration.
function(korvane_display_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(KORVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/wine/run-on-display
                   ${CMAKE_BINARY_DIR}/wine-prefix-display $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT 300)
endfunction()

# Writes BUILD/test-programs.txt: one line per GoogleTest program, "LABEL PATH", so that CI can
# run whole programs (shuffled and repeated) beside CTest's one-test-per-process runs.
function(korvane_write_test_program_list)
  get_property(programs GLOBAL PROPERTY KORVANE_TEST_PROGRAMS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-programs.txt CONTENT "${lines}\n")
endfunction()

# korvane_fuzzer(<name> SOURCES ... LIBS ... RUNS <n>)
# A libFuzzer target; with clang and KORVANE_FUZZ it is built and registered as
# a bounded CTest run (label fuzz).
function(korvane_fuzzer name)
  cmake_parse_arguments(F "" "RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT KORVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} -max_len=4096 -seed=1)
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()

# korvane_benchmark(<name> SOURCES ... LIBS ...)
# A Google Benchmark program, built in the default configuration only.
function(korvane_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(KORVANE_FUZZ OR NOT KORVANE_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
