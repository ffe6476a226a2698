# SPDX-License-Identifier: GPL-3.0-or-later
# The table of Ravelio.DLL's backends. Each ravelio_backend() call in CMakeLists.txt is one row;
# ravelio_write_backend_table() then makes, from the rows:
#   backend_table.cpp          the rows as the library chooses among them (BackendRows())
#   include/ravelio/backend_guide.h   RAVELIO_BACKEND_GUIDE and RAVELIO_BACKEND_NAMES, the text of
#                              the programs' --help (target ravelio_backend_guide): the names
#                              and the default's settings alone, so that it keeps its length
#   backends.man               every backend and setting, for the manual pages (see
#                              ravelio_fill_backends)
#   backends.md                the same for the user's guide, and
#   backend_glossary.md        the glossary rows of the backends' messages, both of which a test
#                              (backend_docs_agree) compares with the guide
#
# ravelio_backend(NAME FILE source.cpp... MAKER function
#                 SUMMARY "Japanese line" READING "its reading" MEANING "in English"
#                 HELP "English line"
#                 [MESSAGE "Japanese line" "its reading" "in English"]...  (the other first
#                 lines of the messages the backend tells while it runs)
#                 [SETUP "what the user does once before choosing it"]
#                 [SETTING VARIABLE "what it sets"]... [LIBS target...]
#                 [ONLY_IF variable ABSENT "why a build without it has none"])
# MAKER is a BackendMaker (backend.h) defined in one of the FILEs. SUMMARY is the first line of every message
# that says the backend cannot serve. A backend that can be built only where `variable` is true
# is left out elsewhere, but its name stays known, so that choosing it says why (ABSENT).

set_property(GLOBAL PROPERTY RAVELIO_BACKEND_ROWS "")

function(ravelio_backend name)
  cmake_parse_arguments(PARSE_ARGV 1 B ""
                        "MAKER;SUMMARY;READING;MEANING;HELP;SETUP;ONLY_IF;ABSENT"
                        "FILE;SETTING;LIBS;MESSAGE")
  foreach(text IN ITEMS "${B_SUMMARY}" "${B_READING}" "${B_MEANING}" "${B_HELP}" "${B_SETUP}"
                        "${B_ABSENT}")
    string(FIND "${text}" "\\;" semicolon)
    if(NOT semicolon EQUAL -1)
      message(FATAL_ERROR "ravelio_backend(${name}): no semicolons in the texts, please: ${text}")
    endif()
  endforeach()
  foreach(text IN LISTS B_SUMMARY B_READING B_MEANING B_HELP B_SETUP B_MESSAGE B_SETTING)
    string(FIND "${text}" "|" bar)
    if(NOT bar EQUAL -1)
      message(FATAL_ERROR "ravelio_backend(${name}): no | in the texts (the guide's tables "
                          "would break): ${text}")
    endif()
  endforeach()
  if(NOT B_SUMMARY OR NOT B_READING OR NOT B_MEANING OR NOT B_HELP OR NOT B_FILE OR NOT B_MAKER)
    message(FATAL_ERROR
            "ravelio_backend(${name}): FILE, MAKER, SUMMARY, READING, MEANING and HELP are required")
  endif()
  if(B_ONLY_IF AND NOT B_ABSENT)
    message(FATAL_ERROR "ravelio_backend(${name}): ONLY_IF needs ABSENT, the reason")
  endif()
  if(B_ONLY_IF AND NOT ${B_ONLY_IF})
    set(B_FILE "")
    set(B_MAKER "")
    set(B_LIBS "")
  else()
    set(B_ABSENT "")
  endif()
  list(LENGTH B_SETTING setting_words)
  math(EXPR odd "${setting_words} % 2")
  if(odd)
    message(FATAL_ERROR "ravelio_backend(${name}): each SETTING takes a name and a text")
  endif()
  list(LENGTH B_MESSAGE message_words)
  math(EXPR left "${message_words} % 3")
  if(left)
    message(FATAL_ERROR
            "ravelio_backend(${name}): each MESSAGE takes its Japanese line, a reading and a meaning")
  endif()
  if(B_FILE)
    target_sources(ravelio_backends PRIVATE ${B_FILE})
  endif()
  if(B_LIBS)
    target_link_libraries(ravelio_backends PRIVATE ${B_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY RAVELIO_BACKEND_ROWS ${name})
  foreach(field MAKER SUMMARY READING MEANING MESSAGE HELP SETUP ABSENT SETTING)
    set_property(GLOBAL PROPERTY RAVELIO_BACKEND_${name}_${field} "${B_${field}}")
  endforeach()
endfunction()

# A C++ string literal of text.
function(_ravelio_cxx_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# text broken into lines of at most `width` characters, each after `indent`; the first line
# starts after `first` instead, padded to the indent. A `first` that leaves no space before the
# indent stands on a line of its own, so that the text still starts at the indent.
function(_ravelio_wrap out first indent width text)
  string(LENGTH "${indent}" indent_length)
  string(LENGTH "${first}" first_length)
  set(result "")
  if(first_length LESS indent_length)
    math(EXPR pad "${indent_length} - ${first_length}")
    string(REPEAT " " ${pad} spaces)
    set(line "${first}${spaces}")
  else()
    set(result "${first}\n")
    set(line "${indent}")
  endif()
  set(empty_line TRUE)
  string(REPLACE " " ";" words "${text}")
  foreach(word IN LISTS words)
    string(LENGTH "${line}${word}" length)
    if(NOT empty_line AND length GREATER width)
      string(APPEND result "${line}\n")
      set(line "${indent}")
      set(empty_line TRUE)
    endif()
    if(empty_line)
      string(APPEND line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
    set(empty_line FALSE)
  endforeach()
  string(APPEND result "${line}\n")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Text for troff: hyphens as the manual pages write them.
function(_ravelio_troff out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The lines of --help on RAVELIO_BACKEND: the names, where to read more, and the settings of the
# default backend (each "VARIABLE" "text" in default_settings), which every program reads when
# RAVELIO_BACKEND is unset. Its length grows with the names' characters alone.
function(_ravelio_help_lines out names default_name default_settings)
  set(column "                    ")
  _ravelio_wrap(lines "  RAVELIO_BACKEND" "${column}" 78
                "how the port library reaches the ports: ${names}. Each one's settings and set-up are in the manual page and the user guide.")
  list(LENGTH default_settings words)
  if(words GREATER 0)
    math(EXPR last "${words} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET default_settings ${i} variable)
      list(GET default_settings ${j} text)
      _ravelio_wrap(line "  ${variable}" "${column}" 78 "(${default_name}) ${text}")
      string(APPEND lines "${line}")
    endforeach()
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(ravelio_write_backend_table)
  get_property(rows GLOBAL PROPERTY RAVELIO_BACKEND_ROWS)
  set(declarations "")
  set(cxx_rows "")
  set(names "")
  set(man "")
  set(md "| `RAVELIO_BACKEND` | what it reaches | settings |\n|---|---|---|\n")
  set(glossary "| Japanese | reading | meaning |\n|---|---|---|\n")
  list(LENGTH rows row_count)
  set(index 0)
  set(help_names "")
  foreach(name IN LISTS rows)
    foreach(field MAKER SUMMARY READING MEANING MESSAGE HELP SETUP ABSENT SETTING)
      get_property(${field} GLOBAL PROPERTY RAVELIO_BACKEND_${name}_${field})
    endforeach()
    set(help "${HELP}")
    if(index EQUAL 0)
      string(APPEND help " (the default)")
      set(default_name "${name}")
      set(default_settings "${SETTING}")
      set(help_names "${name} (the default)")
    else()
      math(EXPR before_last "${row_count} - 1")
      if(index EQUAL before_last)
        string(APPEND help_names " or ${name}")
      else()
        string(APPEND help_names ", ${name}")
      endif()
    endif()
    _ravelio_cxx_string(summary_literal "${SUMMARY}")
    _ravelio_cxx_string(help_literal "${help}")
    _ravelio_cxx_string(absent_literal "${ABSENT}")
    if(MAKER)
      string(APPEND declarations
             "std::unique_ptr<Backend> ${MAKER}(const Host& host, std::string& error);\n")
      set(maker "${MAKER}")
    else()
      set(maker "nullptr")
    endif()
    string(APPEND cxx_rows
           "    {\"${name}\", ${maker}, ${summary_literal}, ${help_literal}, ${absent_literal}},\n")
    if(names)
      string(APPEND names ", ")
    endif()
    string(APPEND names "${name}")

    _ravelio_troff(man_help "${help}")
    string(APPEND man ".TP\n.B ${name}\n${man_help}\n")
    set(md_help "${help}")
    if(SETUP)
      _ravelio_troff(man_setup "${SETUP}")
      string(APPEND man ".br\nSet-up: ${man_setup}\n")
      string(APPEND md_help ". Set-up: ${SETUP}")
    endif()
    set(md_settings "")
    list(LENGTH SETTING setting_words)
    if(setting_words GREATER 0)
      math(EXPR last "${setting_words} - 1")
      foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET SETTING ${i} variable)
        list(GET SETTING ${j} text)
        _ravelio_troff(man_text "${text}")
        string(APPEND man_settings_${name} ".TP\n.B ${variable}\n(${name}) ${man_text}\n")
        if(md_settings)
          string(APPEND md_settings "<br>")
        endif()
        string(APPEND md_settings "`${variable}`: ${text}")
      endforeach()
    endif()
    if(NOT md_settings)
      set(md_settings "none")
    endif()
    string(APPEND md "| `${name}` | ${md_help} | ${md_settings} |\n")

    string(APPEND glossary "| ${SUMMARY} | ${READING} | ${MEANING} (the `${name}` backend) |\n")
    list(LENGTH MESSAGE message_words)
    if(message_words GREATER 0)
      math(EXPR last "${message_words} - 1")
      foreach(i RANGE 0 ${last} 3)
        math(EXPR j "${i} + 1")
        math(EXPR k "${i} + 2")
        list(GET MESSAGE ${i} japanese)
        list(GET MESSAGE ${j} reading)
        list(GET MESSAGE ${k} meaning)
        string(APPEND glossary "| ${japanese} | ${reading} | ${meaning} (the `${name}` backend) |\n")
      endforeach()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(man_settings "")
  foreach(name IN LISTS rows)
    string(APPEND man_settings "${man_settings_${name}}")
  endforeach()

  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  file(CONFIGURE OUTPUT ${dir}/backend_table.cpp @ONLY CONTENT
"// Made by ravelio/backend_table.cmake from the rows of ravelio/CMakeLists.txt.
#include \"ravelio/backend.h\"

namespace ravelio {

@declarations@
std::span<const BackendRow> BackendRows() {
  static constexpr BackendRow kRows[] = {
@cxx_rows@  };
  return kRows;
}

}  // namespace ravelio
")

  # One string literal a line, each but the last continued with a backslash.
  _ravelio_help_lines(guide_lines "${help_names}" "${default_name}" "${default_settings}")
  string(REGEX REPLACE "\n$" "" guide_lines "${guide_lines}")
  string(REPLACE "\\" "\\\\" guide_lines "${guide_lines}")
  string(REPLACE "\"" "\\\"" guide_lines "${guide_lines}")
  string(REPLACE "\n" "\\n\" \\\n  \"" guide_text "${guide_lines}")
  string(APPEND guide_text "\\n\"")
  file(CONFIGURE OUTPUT ${dir}/include/ravelio/backend_guide.h @ONLY CONTENT
"// Made by ravelio/backend_table.cmake from the rows of ravelio/CMakeLists.txt.
#pragma once

// The lines of a program's --help on RAVELIO_BACKEND and the default backend's settings.
#define RAVELIO_BACKEND_GUIDE \\
  \"@guide_text@

// The backends' names, the default first.
#define RAVELIO_BACKEND_NAMES \"@names@\"
")

  file(CONFIGURE OUTPUT ${dir}/backends.man @ONLY CONTENT
".TP
.B RAVELIO_BACKEND
How the port library reaches the ports, one of:
.RS
@man@.RE
@man_settings@")
  file(CONFIGURE OUTPUT ${dir}/backends.md @ONLY CONTENT "@md@")
  file(CONFIGURE OUTPUT ${dir}/backend_glossary.md @ONLY CONTENT "@glossary@")

  target_sources(ravelio_backends PRIVATE ${dir}/backend_table.cpp)
  add_library(ravelio_backend_guide INTERFACE)
  target_include_directories(ravelio_backend_guide INTERFACE ${dir}/include)
  set_property(GLOBAL PROPERTY RAVELIO_BACKENDS_MAN "${dir}/backends.man")
  set_property(GLOBAL PROPERTY RAVELIO_BACKEND_NAMES "${names}")
  set(RAVELIO_BACKENDS_MD ${dir}/backends.md PARENT_SCOPE)
  set(RAVELIO_BACKEND_GLOSSARY ${dir}/backend_glossary.md PARENT_SCOPE)
endfunction()

# Copies the manual page `source` to `output` with a line "@RAVELIO_BACKENDS@" replaced by the
# backends and their settings, and "@RAVELIO_BACKEND_NAMES@" by their names.
function(ravelio_fill_backends source output)
  get_property(man_file GLOBAL PROPERTY RAVELIO_BACKENDS_MAN)
  get_property(names GLOBAL PROPERTY RAVELIO_BACKEND_NAMES)
  file(READ ${man_file} backends)
  file(READ ${source} text)
  string(REPLACE "@RAVELIO_BACKENDS@\n" "${backends}" text "${text}")
  string(REPLACE "@RAVELIO_BACKEND_NAMES@" "${names}" text "${text}")
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
