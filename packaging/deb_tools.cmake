# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it makes the Debian package (CPACK_PROJECT_CONFIG_FILE). The package's
# library dependencies come from dpkg-shlibdeps, which CPack runs on the files that `file` finds
# to be programs and libraries; without either CPack would write a package that depends on
# nothing but the font, and whose programs then do not start. So both must be there first.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(ORVALD_SHLIBDEPS dpkg-shlibdeps)
  find_program(ORVALD_FILE file)
  set(missing "")
  if(NOT ORVALD_SHLIBDEPS)
    list(APPEND missing "dpkg-shlibdeps (Debian package dpkg-dev)")
  endif()
  if(NOT ORVALD_FILE)
    list(APPEND missing "file (Debian package file)")
  endif()
  if(missing)
    list(JOIN missing " and " missing)
    message(FATAL_ERROR
            "The Debian package's library dependencies cannot be computed without ${missing}. "
            "No package was written. Install them (scripts/setup.sh release does), then run cpack "
            "again.")
  endif()
endif()
