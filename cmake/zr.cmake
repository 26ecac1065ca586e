option(ZR_TESTS "Build and register the test programs" ON)

# The code under test is optimised in its libraries; the test's own code, mostly expanded
# assertion macros, compiles in half the time without. Position-independent like the programs
# that link Qt, so that every test program can share one precompiled header. Under ASan+UBSan the
# libraries are checked and the test code is not instrumented: that halves its compiling again.
function(zr_test_code_options target)
  target_compile_options(${target} PRIVATE -O0 -fPIC)
  if(ZR_TEST_CLANG)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${ZR_TEST_LAUNCHER}")
  endif()
  if(ZR_SANITIZE)
    # ZR_ASAN tells the test code that it runs on the sanitizer's allocator.
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_compile_definitions(${target} PRIVATE ZR_ASAN=1)
  endif()
endfunction()

# With clang on the machine, the tests' own code is compiled by clang in about half gcc's time
# (see cmake/test_cxx.sh). Not under ThreadSanitizer, whose instrumentation must match the runtime.
find_program(ZR_CLANGXX clang++)
if(ZR_CLANGXX AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ZR_SANITIZE_THREAD)
  set(ZR_TEST_CLANG ON)
  if(ZR_CCACHE)
    set(ZR_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/test_cxx.sh ${ZR_CCACHE})
  else()
    set(ZR_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/test_cxx.sh -)
  endif()
endif()

if(ZR_TESTS)
  # GoogleTest and the standard library headers the tests use, precompiled once for all of them.
  add_library(zr_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  set_target_properties(zr_test_pch PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(zr_test_pch PRIVATE GTest::gtest)
  zr_test_code_options(zr_test_pch)
  target_precompile_headers(zr_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <atomic> <chrono> <cmath> <cstdio> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <set> <sstream> <string> <thread> <vector>)
endif()

# Tests never reach the machine's power or screen-saver services: the buses they find are none;
# a test that needs one starts its own (platform/win32/tests/support/private_bus.h).
set(ZR_TEST_NO_BUSES
    "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/zr-system-bus;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zr-session-bus")

# zr_add_gtest(<target> SOURCES <files...> LIBS <libs...>)
# One test program, run by CTest as one test: its fixtures are made once for all its cases, and
# a failure prints the failing cases. Setting ZR_TEST_TIMEOUT_<target> (seconds) before gives the
# program that time-out.
# With ZR_TESTS off (a build of the deliverables only) the program is declared, so that its
# settings still apply, but never built.
function(zr_add_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZR_TESTS)
    add_executable(${target} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest_main pthread)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main pthread)
  zr_test_code_options(${target})
  target_precompile_headers(${target} REUSE_FROM zr_test_pch)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;${ZR_TEST_NO_BUSES}")
  if(target IN_LIST ZR_LONG_TESTS)
    set_tests_properties(${target} PROPERTIES COST 1000)
  endif()
  if(DEFINED ZR_TEST_TIMEOUT_${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT ${ZR_TEST_TIMEOUT_${target}})
  endif()
endfunction()

# The longest test programs start first, so that a run on few cores does not end waiting for one
# of them (a clean checkout has no timings of earlier runs for CTest to order by).
set(ZR_LONG_TESTS mmobjects_convert dshow_e2e_playback mmserver_com_server outside_muxes_muxes encoders_graphs
    dshow_decoded_pictures mmobjects_play dshow_ff_splitter dshow_ff_seek)

# zr_add_gtests_in(<prefix> <dir> LIBS <libs...>)
# Every <dir>/*_test.cpp becomes its own test program <prefix>_<name>, so that one broken
# test file does not stop the others from building.
function(zr_add_gtests_in prefix dir)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA_SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    zr_add_gtest(${prefix}_${stem} SOURCES ${t} ${ARG_EXTRA_SOURCES} LIBS ${ARG_LIBS})
  endforeach()
endfunction()

# zr_add_fuzzer(<target> SOURCES <files...> LIBS <libs...>)
# With ZR_FUZZ_TARGETS off (a build that runs the fuzz targets elsewhere) they are not built.
# A libFuzzer target (LLVMFuzzerTestOneInput). With ZR_FUZZ (clang) it is a real fuzzer that
# scripts/fuzz.sh runs; otherwise it is built with a small driver that feeds it the files named on
# its command line, and CTest runs it once on the empty input so that it keeps building and running.
function(zr_add_fuzzer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ZR_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(zr_fuzzers ${target})
  elseif(ZR_FUZZ_TARGETS)
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE zr_fuzz_main)
    add_test(NAME ${target}.empty_input COMMAND ${target})
  else()
    # Declared (its settings still apply) but never built.
    add_executable(${target} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE zr_fuzz_main)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  if(NOT ZR_FUZZ)
    # Run once on the empty input: compiled like test code (by clang when the tests are).
    target_compile_options(${target} PRIVATE -O0)
    if(ZR_TEST_CLANG)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${ZR_TEST_LAUNCHER}")
    endif()
    if(ZR_SANITIZE)
      target_compile_options(${target} PRIVATE -fno-sanitize=all)
    endif()
  endif()
endfunction()

option(ZR_FUZZ_TARGETS "Build the fuzz targets with the file driver and run them on the empty input" ON)
if(NOT ZR_FUZZ)
  # The file driver of the fuzz targets, compiled once.
  add_library(zr_fuzz_main STATIC ${CMAKE_CURRENT_LIST_DIR}/fuzz_main.cpp)
  set_target_properties(zr_fuzz_main PROPERTIES UNITY_BUILD OFF)
endif()
