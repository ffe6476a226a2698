# Small helpers so that every folder registers its tests, fuzz targets and benchmarks the same way.
# Test executables go to build/tests, away from the programs, so that the bin folder looks like the bundle.

# Sanitizer options come from the test presets, for every test alike.
set(ORVALD_TEST_ENV "QT_QPA_PLATFORM=offscreen")

# orvald_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [QT] [SERIAL])
# QT links the GoogleTest main that creates a QApplication on the offscreen platform. SERIAL runs
# the tests alone: for tests that follow real timers, which a loaded machine would make late.
function(orvald_add_gtest name)
  cmake_parse_arguments(T "QT;SERIAL" "" "SOURCES;LIBS" ${ARGN})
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

# orvald_add_qtest(NAME SOURCES a.cpp LIBS x y): a Qt Test executable, one CTest entry.
function(orvald_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(ORVALD_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test Qt6::Widgets)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVALD_TEST_BIN_DIR})
  target_compile_definitions(${name} PRIVATE ORVALD_BIN_DIR="${ORVALD_BIN_DIR}"
                                             ORVALD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ORVALD_TEST_ENV}" TIMEOUT 300)
endfunction()

# orvald_add_fuzz(NAME SOURCE f.cpp LIBS x y CORPUS dir): a libFuzzer target and a short smoke run
# over its committed corpus. Only built with ORVALD_FUZZ (clang).
function(orvald_add_fuzz name)
  cmake_parse_arguments(T "" "CORPUS" "SOURCES;LIBS" ${ARGN})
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
           COMMAND ${name} -runs=20000 -max_total_time=60 -max_len=4096 ${scratch} ${T_CORPUS})
  set_tests_properties(${name}_smoke PROPERTIES ENVIRONMENT "${ORVALD_TEST_ENV}" TIMEOUT 180)
endfunction()

# orvald_add_bench(NAME SOURCES a.cpp LIBS x y): a Google Benchmark executable (not a test).
function(orvald_add_bench name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ORVALD_BENCH OR ORVALD_SANITIZE OR ORVALD_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${name} PRIVATE ORVALD_BIN_DIR="${ORVALD_BIN_DIR}"
                                             ORVALD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# Adds the folder's tests/, fuzz/ and bench/ subfolders that exist.
function(orvald_add_extras)
  foreach(sub tests fuzz bench)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      if(sub STREQUAL "tests" AND NOT BUILD_TESTING)
        continue()
      endif()
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()
