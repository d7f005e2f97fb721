#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <unordered_map>

#include "os/socket.h"

namespace http {

// The open connections counted by the network they come from, so that when one must give way a
// flood from a few networks gives way from its own connections.
//
// A network is an IPv4 /24 or an IPv6 /64. An IPv6 site is given a /64 at the least and can use
// every address in it, so a smaller group would let one host look like billions; a /24 is the
// smallest IPv4 block routed between networks, and a host can seldom send from more of one.
// The authority that validates a challenge does so from its own networks, a handful of
// connections each.
class AddressGroups {
 public:
  using Group = os::AddressPrefix;
  static constexpr unsigned Ipv4PrefixBits = 24;
  static constexpr unsigned Ipv6PrefixBits = 64;

  static Group GroupOf(const os::SocketAddress& peer) {
    return os::PrefixOf(peer, Ipv4PrefixBits, Ipv6PrefixBits);
  }

  void Join(Group group);
  void Leave(Group group);
  std::size_t CountOf(Group group) const;
  // The count of the group that holds the most connections; 0 when none is open.
  std::size_t Largest() const;

 private:
  struct GroupHash {
    std::size_t operator()(Group group) const {
      return std::hash<std::uint64_t>()(group.bits) ^ static_cast<std::size_t>(group.ipv6);
    }
  };

  void Recount(std::size_t from, std::size_t to);

  std::unordered_map<Group, std::size_t, GroupHash> counts_;
  // How many groups hold each count, so that the largest is known at once.
  std::map<std::size_t, std::size_t> groups_by_count_;
};

}  // namespace http
