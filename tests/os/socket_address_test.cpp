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

// Two addresses and whether they share their first 24 (IPv4) or 64 (IPv6) bits.
struct PrefixCase {
  const char* name;
  const char* first;
  const char* second;
  bool same;
};

class AddressPrefixes : public testing::TestWithParam<PrefixCase> {
 protected:
  static void SetUpTestSuite() { ASSERT_FALSE(os::StartSocketLibrary().Failed()); }
  static os::AddressPrefix PrefixOf(const char* ip) {
    const os::Result<os::SocketAddress> address = os::SocketAddressOf(ip, 80);
    EXPECT_TRUE(address) << ip;
    return address ? os::PrefixOf(*address, 24, 64) : os::AddressPrefix{};
  }
};

TEST_P(AddressPrefixes, AreEqualWithinOneNetwork) {
  EXPECT_EQ(PrefixOf(GetParam().first) == PrefixOf(GetParam().second), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressPrefixes,
    testing::Values(PrefixCase{"ipv4_same_24", "192.0.2.1", "192.0.2.254", true},
                    PrefixCase{"ipv4_next_24", "192.0.2.1", "192.0.3.1", false},
                    PrefixCase{"ipv4_first_byte", "10.0.2.1", "11.0.2.1", false},
                    PrefixCase{"ipv6_same_64", "2001:db8:1:2::1", "2001:db8:1:2:ffff::9", true},
                    PrefixCase{"ipv6_next_64", "2001:db8:1:2::1", "2001:db8:1:3::1", false},
                    PrefixCase{"ipv6_first_bits", "2001:db8::1", "3001:db8::1", false},
                    PrefixCase{"mapped_is_its_ipv4", "::ffff:192.0.2.1", "192.0.2.77", true},
                    PrefixCase{"families_apart", "::1", "0.0.0.1", false}),
    [](const testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

}  // namespace
