// SPDX-License-Identifier: GPL-3.0-or-later
#include <time.h>

#include "platform/winapi.h"

extern "C" uint32_t GetTickCount(void) {
  // CLOCK_BOOTTIME, unlike CLOCK_MONOTONIC, goes on counting while the machine sleeps.
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}
