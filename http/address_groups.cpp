#include "http/address_groups.h"

namespace http {

void AddressGroups::Recount(std::size_t from, std::size_t to) {
  if (from != 0) {
    const auto holding = groups_by_count_.find(from);
    if (--holding->second == 0) groups_by_count_.erase(holding);
  }
  if (to != 0) ++groups_by_count_[to];
}

void AddressGroups::Join(Group group) {
  std::size_t& count = counts_[group];
  Recount(count, count + 1);
  ++count;
}

void AddressGroups::Leave(Group group) {
  const auto found = counts_.find(group);
  if (found == counts_.end()) return;
  Recount(found->second, found->second - 1);
  if (--found->second == 0) counts_.erase(found);
}

std::size_t AddressGroups::CountOf(Group group) const {
  const auto found = counts_.find(group);
  return found == counts_.end() ? 0 : found->second;
}

std::size_t AddressGroups::Largest() const {
  return groups_by_count_.empty() ? 0 : groups_by_count_.rbegin()->first;
}

}  // namespace http
