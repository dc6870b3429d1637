// Tables of cases for parameterised tests: each case prints as its name (its `name` member),
// in the test's own name and in a failure, never as a dump of its bytes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Gives the case type its printer; stands in the namespace of the type, where the tests'
// printing finds it.
#define VELM_CASES_PRINT_THEIR_NAMES(Case) \
  [[maybe_unused]] inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

namespace velm::test {

// The name generator of INSTANTIATE_TEST_SUITE_P for such a table.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace velm::test
