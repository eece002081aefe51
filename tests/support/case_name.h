// Test names of parameterised cases: the `name` field of each case.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kvtest {

// Pass as the last argument of INSTANTIATE_TEST_SUITE_P.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace kvtest
