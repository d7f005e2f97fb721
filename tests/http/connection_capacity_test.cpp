#include "http/connection_capacity.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace {

struct CapacityCase {
  const char* comment;
  os::ProcessLimits limits;
  std::size_t capacity;
};

void PrintTo(const CapacityCase& c, std::ostream* out) {
  *out << c.comment;
}

class ConnectionCapacity : public testing::TestWithParam<CapacityCase> {};

TEST_P(ConnectionCapacity, IsTheSmallestLimitLessItsReserve_AtLeastTheFloor) {
  EXPECT_EQ(http::ConnectionCapacity(GetParam().limits, http::ReservedDescriptors),
            GetParam().capacity);
}

constexpr std::size_t Unlimited = std::numeric_limits<std::size_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionCapacity,
    testing::Values(
        CapacityCase{"no limits at all", {}, Unlimited},
        CapacityCase{"open files less the reserve", {256, {}, {}}, 192},
        CapacityCase{"threads less theirs", {100000, 1000, {}}, 1000 - http::ReservedThreads},
        CapacityCase{"two maps a thread", {100000, 100000, 65530}, (65530 - 1024) / 2},
        CapacityCase{"the smallest wins", {20000, 30000, 65530}, 20000 - 64},
        CapacityCase{"a small limit keeps three quarters", {256, 50, {}}, 50 - 12},
        CapacityCase{"small maps too", {100000, 100000, 2000}, 1500 / 2},
        CapacityCase{"never below the floor", {10, 10, 10}, http::MinConnectionCapacity}));

}  // namespace
