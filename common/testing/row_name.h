// SPDX-License-Identifier: GPL-3.0-or-later
// The CTest name of a table row: the row's own `name` field, never its bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

struct RowName {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace testing_support
