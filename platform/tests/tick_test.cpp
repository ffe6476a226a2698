// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/winapi.h"

namespace {

// /proc/uptime counts from boot with time asleep included, as the tick counter must.
TEST(GetTickCount, FollowsUptime) {
  double uptime = 0;
  const uint32_t before = GetTickCount();
  {
    std::ifstream in("/proc/uptime");
    ASSERT_TRUE(in >> uptime);
  }
  const uint32_t after = GetTickCount();
  const auto expected = static_cast<uint32_t>(static_cast<uint64_t>(uptime * 1000.0));
  // The uptime file has 10 ms steps; the two readings bracket it.
  EXPECT_LE(std::abs(static_cast<int32_t>(expected - before)), 50);
  EXPECT_LE(std::abs(static_cast<int32_t>(after - expected)), 50);
  EXPECT_LE(static_cast<int32_t>(before - after), 0);
}

}  // namespace
