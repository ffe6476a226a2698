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

# Every test is compiled with common/testing/printers.h, so that a failure prints a QString or a
# table row readably.
if(BUILD_TESTING AND NOT TARGET orvald_test_printers)
  add_library(orvald_test_printers INTERFACE)
  target_compile_options(orvald_test_printers INTERFACE
                         "SHELL:-include ${PROJECT_SOURCE_DIR}/common/testing/printers.h")
  target_link_libraries(orvald_test_printers INTERFACE Qt6::Core GTest::gtest)
endif()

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
  target_link_libraries(${name} PRIVATE ${T_LIBS} orvald_test_printers GTest::gtest GTest::gmock)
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

# orvald_add_test_plugin(NAME SOURCE): a Qt generic plugin that tests load into an unchanged
# program (QT_QPA_GENERIC_PLUGINS with QT_PLUGIN_PATH=build/testplugins); see
# common/testing/test_plugin.h.
function(orvald_add_test_plugin name source)
  add_library(${name} MODULE ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE Qt6::Widgets)
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY
                                           ${CMAKE_BINARY_DIR}/testplugins/generic)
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

# ---- Installing ----
# Two install layouts, each an install component:
# - "system" (the default; what the Debian package holds), under any prefix:
#     libexec/orvald/            the eight programs with Ravelio.DLL and FRMFULL.BMP beside them
#     bin/orvald-PROGRAM         the commands, links to the programs
#     share/orvald/samples/      the sample sound files
#     share/applications/, share/icons/hicolor/scalable/apps/   desktop entries and icons
#     share/doc/orvald/, share/man/man1/        copyright, changelog, user's guide, manual pages
#     lib/udev/rules.d/          the rule that gives the user at the seat the FTDI boards
#   With the prefix ~/.local a desktop finds the entries, and ~/.local/bin gets the commands alone.
# - "portable" (ORVALD_PORTABLE=ON): one folder the user may move and write, DIR/bin with the
#   programs, Ravelio.DLL and FRMFULL.BMP, DIR/samples, desktop entries and icons under DIR/share.
# The programs find Ravelio.DLL and FRMFULL.BMP beside their real file, links resolved, so both
# layouts run from wherever they were installed. Each program installs its own files
# (orvald_add_program); packaging/ installs what the programs share.
set(ORVALD_LAYOUTS system portable)
set(ORVALD_system_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orvald)
set(ORVALD_system_SAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/orvald/samples)
set(ORVALD_portable_PROGRAM_DIR bin)
set(ORVALD_portable_SAMPLES_DIR samples)
set(ORVALD_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(ORVALD_ENTRY_DIR ${CMAKE_INSTALL_DATADIR}/applications)

# orvald_layout_component(LAYOUT VAR): sets VAR to the install() arguments that put a file into
# LAYOUT's component. The layout ORVALD_PORTABLE names is what a plain `cmake --install` (and
# CPack) installs; the other one stays at hand: `cmake --install BUILD --component portable
# --prefix DIR`.
function(orvald_layout_component layout var)
  set(portable OFF)
  if(layout STREQUAL "portable")
    set(portable ON)
  endif()
  if((portable AND ORVALD_PORTABLE) OR (NOT portable AND NOT ORVALD_PORTABLE))
    set(${var} COMPONENT ${layout} PARENT_SCOPE)
  else()
    set(${var} COMPONENT ${layout} EXCLUDE_FROM_ALL PARENT_SCOPE)
  endif()
endfunction()

# The files of one program in both layouts: the program, its icon, its desktop entry and, in the
# system layout, its command and its manual page. The entry, the icon and the page are those of
# packaging/ under the program's name.
function(_orvald_install_program program)
  set(packaging ${PROJECT_SOURCE_DIR}/packaging)
  foreach(layout IN LISTS ORVALD_LAYOUTS)
    orvald_layout_component(${layout} where)
    install(TARGETS ${program} RUNTIME DESTINATION ${ORVALD_${layout}_PROGRAM_DIR} ${where})
    install(FILES ${packaging}/icons/${program}.svg DESTINATION ${ORVALD_ICON_DIR}
            RENAME orvald-${program}.svg ${where})
    # The command and the desktop entry name absolute places, known only once the prefix is (one
    # given to `cmake --install --prefix` included), so they are made at install time.
    set(portable OFF)
    if(layout STREQUAL "portable")
      set(portable ON)
    endif()
    set(program_dir ${ORVALD_${layout}_PROGRAM_DIR})
    set(samples_dir ${ORVALD_${layout}_SAMPLES_DIR})
    configure_file(${packaging}/install_entry.cmake.in
                   ${CMAKE_CURRENT_BINARY_DIR}/install_entry_${layout}.cmake @ONLY)
    install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/install_entry_${layout}.cmake ${where})
  endforeach()

  # The manual page, with the port library's backends from its table where it names them,
  # compressed as Debian wants it: at the highest level, with no time stamp, so that builds give
  # equal bytes.
  set(source ${packaging}/man/orvald-${program}.1)
  set(filled ${CMAKE_CURRENT_BINARY_DIR}/orvald-${program}.1)
  if(COMMAND ravelio_fill_backends)
    ravelio_fill_backends(${source} ${filled})
  else()
    configure_file(${source} ${filled} COPYONLY)
  endif()
  set(page ${filled}.gz)
  add_custom_command(OUTPUT ${page} COMMAND gzip -9nc ${filled} > ${page} DEPENDS ${filled})
  add_custom_target(${program}_manual ALL DEPENDS ${page})
  orvald_layout_component(system where)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 ${where})
endfunction()

# ---- A program of the suite ----
# orvald_add_program(NAME LOGIC a.cpp... LOGIC_LIBS x... [WINDOW b.cpp...] [PORTS])
# The program in its folder, in its layers:
# - the library NAME_logic of the LOGIC sources on LOGIC_LIBS: the window's logic, which tests
#   drive with fakes; Qt Core and Gui only, never a widget;
# - the library NAME_window of the WINDOW sources on NAME_logic and Qt Widgets: the window, which
#   builds the controls and forwards their events to the logic. A program without a window
#   (modelguess) has none;
# - the executable NAME of the folder's main.cpp;
# - the folder's tests/, fuzz/ and bench/ (orvald_add_extras);
# - the program's install rules in both layouts (_orvald_install_program).
# PORTS: the program loads Ravelio.DLL at run time, which is then built with it.
function(orvald_add_program name)
  cmake_parse_arguments(P "PORTS" "" "LOGIC;LOGIC_LIBS;WINDOW" ${ARGN})
  add_library(${name}_logic STATIC ${P_LOGIC})
  target_include_directories(${name}_logic PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_logic PUBLIC ${P_LOGIC_LIBS})
  if(P_WINDOW)
    add_library(${name}_window STATIC ${P_WINDOW})
    target_link_libraries(${name}_window PUBLIC ${name}_logic platform_desktop Qt6::Widgets)
    set(top ${name}_window)
  else()
    set(top ${name}_logic platform_desktop)
  endif()
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${top})
  if(P_PORTS)
    # Its guide lists the port library's backends.
    target_link_libraries(${name} PRIVATE ravelio_backend_guide)
    if(TARGET Ravelio)
      add_dependencies(${name} Ravelio)
    endif()
  endif()
  orvald_add_extras()
  _orvald_install_program(${name})
endfunction()
