// SPDX-License-Identifier: GPL-3.0-or-later
// Checks inside a forked child (a death test's body), where a GoogleTest failure would not reach
// the parent: a failed CHILD_CHECK prints what failed and ends the child with 1.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>

[[noreturn]] inline void ChildCheckFailed(const char* what) {
  std::fprintf(stderr, "check failed: %s\n", what);
  std::fflush(stderr);
  _exit(1);
}

#define CHILD_CHECK(condition) \
  if (!(condition)) ChildCheckFailed(#condition)

// Runs body and ends the child with 0; a failed CHILD_CHECK ends it with 1.
inline void InChild(const std::function<void()>& body) {
  body();
  std::fflush(stderr);
  _exit(0);
}
