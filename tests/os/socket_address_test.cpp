// Addresses turned into socket addresses and back into text, as every system gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "os/socket.h"

namespace {

struct AddressCase {
  const char* name;
  std::string text;
  std::uint16_t port;
};

class AddressText : public testing::TestWithParam<AddressCase> {
 protected:
  static void SetUpTestSuite() { ASSERT_FALSE(os::StartSocketLibrary().Failed()); }
};

TEST_P(AddressText, SurvivesTheRoundTrip) {
  const os::Result<os::SocketAddress> address =
      os::SocketAddressOf(GetParam().text, GetParam().port);
  ASSERT_TRUE(address);
  const os::Endpoint endpoint = os::EndpointOf(*address);
  EXPECT_EQ(endpoint.ip, GetParam().text);
  EXPECT_EQ(endpoint.port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressText,
    testing::Values(AddressCase{"ipv4_loopback", "127.0.0.1", 8080},
                    AddressCase{"ipv4_all_zero", "0.0.0.0", 0},
                    AddressCase{"ipv4_all_ones", "255.255.255.255", 65535},
                    AddressCase{"ipv4_every_digit_count", "1.20.199.250", 8080},
                    AddressCase{"ipv4_zeros_inside_numbers", "10.0.100.9", 1},
                    AddressCase{"ipv6_loopback", "::1", 80},
                    AddressCase{"ipv6_documentation", "2001:db8::ff00:42:8329", 443},
                    AddressCase{"ipv6_mapped_ipv4", "::ffff:192.0.2.1", 80}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST(AddressTextRefused, TextThatIsNoAddress) {
  EXPECT_FALSE(os::SocketAddressOf("not an address", 80));
  EXPECT_FALSE(os::SocketAddressOf("256.1.1.1", 80));
  EXPECT_FALSE(os::SocketAddressOf("", 80));
}

}  // namespace
