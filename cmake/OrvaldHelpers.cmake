# SPDX-License-Identifier: GPL-3.0-or-later
# Small helpers so that every folder registers its tests, fuzz targets and benchmarks the same way.
# Test executables go to build/tests, away from the programs, so that the bin folder looks like the bundle.

# Benchmarks measure only an optimised, uninstrumented build.
if(ORVALD_BENCH AND NOT ORVALD_SANITIZE AND NOT ORVALD_FUZZ)
  set(ORVALD_BUILD_BENCH ON)
else()
  set(ORVALD_BUILD_BENCH OFF)
endif()

# Sanitizer options come from the test presets, for every test alike.
set(ORVALD_TEST_ENV "QT_QPA_PLATFORM=offscreen")

# orvald_require(TARGET NEEDED...): TARGET is built after the NEEDED targets, which may come from
# any folder. Whether they exist is checked once every folder has been read, so the order of
# ORVALD_DIRS does not matter, and a configuration that lacks one stops with the reason instead of
# quietly leaving TARGET out.
function(orvald_require target)
  if(NOT ARGN)
    return()
  endif()
  add_dependencies(${target} ${ARGN})
  string(REPLACE ";" " " needed "${ARGN}")
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _orvald_check_required [[${target}]] ${needed})")
endfunction()

function(_orvald_check_required target)
  foreach(needed IN LISTS ARGN)
    if(NOT TARGET ${needed})
      message(SEND_ERROR "${target} needs the target ${needed}, which this configuration does not "
                         "build: add its folder to ORVALD_DIRS, or turn off what needs it "
                         "(BUILD_TESTING, ORVALD_BENCH).")
    endif()
  endforeach()
endfunction()

# orvald_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [DEPENDS t u] [QT] [SERIAL])
# QT links the GoogleTest main that creates a QApplication on the offscreen platform. SERIAL runs
# the tests alone: for tests that follow real timers, which a loaded machine would make late.
# DEPENDS names the targets of other folders the test links or loads at run time (Ravelio.DLL).
function(orvald_add_gtest name)
  cmake_parse_arguments(T "QT;SERIAL" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(ORVALD_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE common_testing_qtmain)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  orvald_require(${name} ${T_DEPENDS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVALD_TEST_BIN_DIR})
  target_compile_definitions(${name} PRIVATE ORVALD_BIN_DIR="${ORVALD_BIN_DIR}"
                                             ORVALD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  # Test names keep the rows' own names; the rows' values would make unreadable names.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "${ORVALD_TEST_ENV}" RUN_SERIAL ${serial})
endfunction()

# orvald_add_fuzz(NAME SOURCE f.cpp LIBS x y CORPUS dir [MAX_LEN n]): a libFuzzer target and a
# short smoke run over its committed corpus. Only built with ORVALD_FUZZ (clang). MAX_LEN (4096
# unless given) is the longest input: a target whose code has limits of its own sets it past them.
# scripts/fuzz.sh takes it from the smoke run.
function(orvald_add_fuzz name)
  cmake_parse_arguments(T "" "CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT T_MAX_LEN)
    set(T_MAX_LEN 4096)
  endif()
  if(NOT ORVALD_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVALD_TEST_BIN_DIR})
  # libFuzzer adds the inputs it finds to the first folder: a scratch one, so that the committed
  # corpus stays as it is.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_found)
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${name}_smoke
           COMMAND ${name} -runs=20000 -max_total_time=60 -max_len=${T_MAX_LEN} ${scratch}
                   ${T_CORPUS})
  set_tests_properties(${name}_smoke PROPERTIES ENVIRONMENT "${ORVALD_TEST_ENV}" TIMEOUT 180)
endfunction()

# orvald_add_bench(NAME SOURCES a.cpp LIBS x y [DEPENDS t u]): a Google Benchmark executable (not
# a test). Benchmarks are built only where they measure something: not sanitized, not fuzzed.
function(orvald_add_bench name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT ORVALD_BUILD_BENCH)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark)
  orvald_require(${name} ${T_DEPENDS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${name} PRIVATE ORVALD_BIN_DIR="${ORVALD_BIN_DIR}"
                                             ORVALD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# Adds the folder's tests/, fuzz/ and bench/ subfolders that this configuration builds: tests/
# with BUILD_TESTING (the fuzz configuration builds its fuzz targets only), fuzz/ with ORVALD_FUZZ,
# bench/ with ORVALD_BUILD_BENCH.
function(orvald_add_extras)
  set(wanted)
  if(BUILD_TESTING AND NOT ORVALD_FUZZ)
    list(APPEND wanted tests)
  endif()
  if(ORVALD_FUZZ)
    list(APPEND wanted fuzz)
  endif()
  if(ORVALD_BUILD_BENCH)
    list(APPEND wanted bench)
  endif()
  foreach(sub IN LISTS wanted)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()
