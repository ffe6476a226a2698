// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/runtime_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ravelio {
namespace {

using StrlenFn = std::size_t (*)(const char*);

TEST(RuntimeLibrary, BindsEveryRoutineOfALibraryThatHasThem) {
  RuntimeLibrary library("libc.so.6", "test", "the C library", "libc6");
  StrlenFn length = nullptr;
  library.Bind(length, "strlen");
  std::string error;
  ASSERT_TRUE(library.Ready(error)) << error;
  // This has to be an ASSERT, because the next check calls through the pointer and a null one
  // would crash the test program.
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);
}

TEST(RuntimeLibrary, SaysWhichPartFailed) {
  std::string error;
  {
    RuntimeLibrary missing("libnone-orvald.so.9", "test", "libnone", "libnone9");
    // Starts non-null, so the null check below proves that Bind itself clears the pointer when the
    // library did not load.
    StrlenFn routine = &std::strlen;
    missing.Bind(routine, "strlen");
    EXPECT_EQ(routine, nullptr);
    EXPECT_FALSE(missing.Ready(error));
    // A search from position 0 can match only at the start, so this tests a prefix and accepts any
    // text after the file name.
    EXPECT_EQ(error.rfind("RAVELIO_BACKEND=test needs libnone (Debian package libnone9), which "
                          "cannot be loaded: libnone-orvald.so.9",
                          0),
              0u)
        << error;
  }
  RuntimeLibrary partial("libc.so.6", "test", "libc", "libc6");
  StrlenFn present = nullptr, absent = nullptr, alsoAbsent = nullptr;
  partial.Bind(present, "strlen");
  partial.Bind(absent, "orvald_no_such_routine");
  partial.Bind(alsoAbsent, "orvald_nor_this_one");
  // The error string still holds the first message, so the exact comparison below also shows that
  // Ready replaces it.
  EXPECT_FALSE(partial.Ready(error));
  EXPECT_EQ(error,
            "RAVELIO_BACKEND=test: the libc loaded as libc.so.6 lacks "
            "orvald_no_such_routine, orvald_nor_this_one.");
}

}  // namespace
}  // namespace ravelio
