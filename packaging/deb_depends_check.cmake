# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack once it has written the Debian package (CPACK_POST_BUILD_SCRIPTS): a package whose
# Depends lacks the libraries its programs link does not stay, whatever left them out.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND dpkg-deb -f ${package} Depends OUTPUT_VARIABLE depends
                  RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(lacking "")
  foreach(library IN ITEMS libc6 libstdc++6 libqt6widgets6)
    string(REPLACE "+" "\\+" pattern "${library}")
    if(NOT status EQUAL 0 OR NOT depends MATCHES "(^|, )${pattern}( |,|$)")
      list(APPEND lacking ${library})
    endif()
  endforeach()
  if(lacking)
    file(REMOVE ${package})
    list(JOIN lacking ", " lacking)
    message(FATAL_ERROR
            "The Debian package's Depends lacks ${lacking} (it is \"${depends}\"): the library "
            "dependencies were not computed, so the package was removed. Run cpack where "
            "dpkg-shlibdeps and file are installed (scripts/setup.sh release installs them).")
  endif()
endforeach()
