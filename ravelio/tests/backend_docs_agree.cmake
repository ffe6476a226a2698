# SPDX-License-Identifier: GPL-3.0-or-later
# Passes when the block of backends in the document DOC is the one the build made from the table
# (GENERATED); otherwise prints the block to put there.
# Usage: cmake -DDOC=file.md -DGENERATED=backends.md -P backend_docs_agree.cmake
set(begin "<!-- backends: made by the build from ravelio/CMakeLists.txt -->\n")
set(end "<!-- end of backends -->")
file(READ ${GENERATED} wanted)
file(READ ${DOC} doc)
string(FIND "${doc}" "${begin}" at)
string(FIND "${doc}" "${end}" until)
if(at EQUAL -1 OR until EQUAL -1 OR until LESS at)
  message(FATAL_ERROR "${DOC} has no block of backends; put this between the lines\n${begin}"
                      "and ${end}:\n${wanted}")
endif()
string(LENGTH "${begin}" begin_length)
math(EXPR from "${at} + ${begin_length}")
math(EXPR length "${until} - ${from}")
string(SUBSTRING "${doc}" ${from} ${length} found)
if(NOT found STREQUAL wanted)
  message(FATAL_ERROR "The backends in ${DOC} are not those of ravelio/CMakeLists.txt; the block "
                      "should read:\n${wanted}")
endif()
