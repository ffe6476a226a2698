# SPDX-License-Identifier: GPL-3.0-or-later
# Passes when the block of backends in the document DOC is the one the build made from the table
# (GENERATED), and DOC explains every backend's Japanese line (SUMMARIES, one a line); otherwise
# says what is missing. With -DUPDATE=1 it puts the block there.
# Usage: cmake -DDOC=file.md -DGENERATED=backends.md -DSUMMARIES=backend_summaries.txt
#              [-DUPDATE=1] -P backend_docs_agree.cmake
set(begin "<!-- backends: made by the build from ravelio/CMakeLists.txt -->\n")
set(end "<!-- end of backends -->")
set(update "cmake -DDOC=${DOC} -DGENERATED=${GENERATED} -DSUMMARIES=${SUMMARIES} -DUPDATE=1 -P ${CMAKE_CURRENT_LIST_FILE}")
file(READ ${GENERATED} wanted)
file(READ ${DOC} doc)
string(FIND "${doc}" "${begin}" at)
string(FIND "${doc}" "${end}" until)
if(at EQUAL -1 OR until EQUAL -1 OR until LESS at)
  message(FATAL_ERROR "${DOC} has no block of backends between the lines\n${begin}and\n${end}")
endif()
file(STRINGS ${SUMMARIES} summaries ENCODING UTF-8)
foreach(summary IN LISTS summaries)
  string(FIND "${doc}" "| ${summary} |" explained)
  if(explained EQUAL -1)
    message(SEND_ERROR "${DOC}'s glossary has no row for the backends' message \"${summary}\"")
  endif()
endforeach()
string(LENGTH "${begin}" begin_length)
math(EXPR from "${at} + ${begin_length}")
math(EXPR length "${until} - ${from}")
string(SUBSTRING "${doc}" ${from} ${length} found)
if(found STREQUAL wanted)
  return()
endif()
if(UPDATE)
  string(SUBSTRING "${doc}" 0 ${from} head)
  string(SUBSTRING "${doc}" ${until} -1 tail)
  file(WRITE ${DOC} "${head}${wanted}${tail}")
  message(STATUS "The backends in ${DOC} are now those of the table.")
  return()
endif()
message(FATAL_ERROR "The backends in ${DOC} are not those of ravelio/CMakeLists.txt (the build "
                    "made them in ${GENERATED}). To put them there:\n${update}")
