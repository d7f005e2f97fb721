#include "http/admission.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

#include "http/connection_capacity.h"
#include "os/process_limits.h"

namespace http {
namespace {

using Clock = std::chrono::steady_clock;
using Position = ConnectionRegistry::Position;

// After a thread shortage, the start is tried again after a pause that doubles from the first to
// the longest, so that a thread that comes soon is taken soon and a long wait costs few tries.
constexpr std::chrono::milliseconds FirstThreadRetryPause{1};
constexpr std::chrono::milliseconds LongestThreadRetryPause{50};

std::size_t CapacityOf(std::size_t configured) {
  if (configured != 0) return configured;
  return ConnectionCapacity(os::CurrentProcessLimits(), ReservedDescriptors);
}

// A capacity may be as large as a std::size_t counts, so a margin on it must not wrap.
std::size_t SaturatingSum(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

// The capacity under a limit that the system showed by refusing more than `connections`.
std::size_t CapacityBelowRefusal(std::size_t connections) {
  os::ProcessLimits limits;
  limits.open_files = connections;
  return ConnectionCapacity(limits, ReservedDescriptors);
}

// Request bytes that its thread has not read yet: the request is on its way to being served.
bool HasUnreadRequest(const RegistryEntry& connection) {
  return os::UnreadBytes(connection.socket).ValueOr(0) > 0;
}

// Among the connections offered, in the order offered, the first of the most crowded group.
// Whether a connection may give way is asked only of one that would be chosen over the one found
// so far, since the asking can be a system call.
class GiveWaySearch {
 public:
  GiveWaySearch(const AddressGroups& groups, const RegistryEntry* spared)
      : groups_(groups), spared_(spared), most_crowded_(CrowdingOf(groups.Largest())) {}

  // No later offer can be chosen over the one found.
  bool Settled() const { return chosen_ && crowding_ == most_crowded_; }

  template <class MayGiveWay>
  void OfferEach(const std::list<RegistryEntry>& connections, const MayGiveWay& may_give_way) {
    for (Position candidate = connections.begin(); candidate != connections.end() && !Settled();
         ++candidate) {
      if (&*candidate == spared_) continue;
      const std::size_t crowding = CrowdingOf(groups_.CountOf(candidate->group));
      if (chosen_ && crowding <= crowding_) continue;
      if (!may_give_way(*candidate)) continue;
      chosen_ = candidate;
      crowding_ = crowding;
    }
  }

  std::optional<Position> Chosen() const { return chosen_; }

 private:
  // Groups that are not crowded count alike: the order alone chooses among them.
  static std::size_t CrowdingOf(std::size_t count) {
    return count > Admission::CrowdedGroupConnections ? count : 0;
  }

  const AddressGroups& groups_;
  const RegistryEntry* const spared_;
  const std::size_t most_crowded_;
  std::optional<Position> chosen_;
  std::size_t crowding_ = 0;
};

}  // namespace

Admission::Admission(ConnectionRegistry& registry, std::size_t capacity,
                     WakeRoomWaiters wake_room_waiters)
    : registry_(registry),
      capacity_(CapacityOf(capacity)),
      wake_room_waiters_(std::move(wake_room_waiters)) {}

std::optional<Position> Admission::ChooseToGiveWay(const ConnectionRegistry::Stages& stages,
                                                   const RegistryEntry* spared,
                                                   Clock::time_point now) {
  const Clock::time_point arrival_grace_start = now - RequestArrivalGrace;
  const Clock::time_point long_answer_start = now - LongAnswerTime;
  GiveWaySearch search(stages.groups, spared);
  search.OfferEach(stages.serving, [](const RegistryEntry& connection) {
    return connection.waits_for_answer_room.IsSet();
  });
  search.OfferEach(stages.waiting, [arrival_grace_start](const RegistryEntry& connection) {
    return connection.accepted_at < arrival_grace_start && !HasUnreadRequest(connection);
  });
  search.OfferEach(stages.stalled, [](const RegistryEntry&) { return true; });
  search.OfferEach(stages.serving, [long_answer_start](const RegistryEntry& connection) {
    return connection.serving_since < long_answer_start;
  });
  search.OfferEach(stages.waiting, [arrival_grace_start](const RegistryEntry& connection) {
    return connection.accepted_at >= arrival_grace_start && !HasUnreadRequest(connection);
  });
  return search.Chosen();
}

bool Admission::GiveWay(const RegistryEntry* spared) {
  const auto now = Clock::now();
  const bool gave_way = registry_.Evict([spared, now](const ConnectionRegistry::Stages& stages) {
    return ChooseToGiveWay(stages, spared, now);
  });
  // The one that gave way may be waiting for room, which its socket's shutdown does not end.
  if (gave_way && wake_room_waiters_) wake_room_waiters_();
  return gave_way;
}

// Where the system itself ran short, the new connection has to wait until the one that gave way
// has ended and freed what it held.
bool Admission::GiveWayAndWait(const RegistryEntry* spared) {
  if (!GiveWay(spared)) return false;
  registry_.WaitForEvicted(EvictionWait);
  return true;
}

// The margin past the capacity keeps half the descriptors reserved for the handler's files:
// those that are left must let it open the challenge file.
bool Admission::MayAccept() {
  if (registry_.Count() < SaturatingSum(Capacity(), ReservedDescriptors / 2)) return true;
  return GiveWayAndWait(nullptr);
}

// A system that tells no limit of its own (Windows) shows where it lies by refusing: the
// connections open then stand for the limit, and the reserve is kept below it from then on, so
// that the handler can still open its files. A shortage of memory passes, and lowers nothing.
bool Admission::GiveWayAfterRefusal(os::Error refusal) {
  if (os::IsDescriptorLimit(refusal)) LowerCapacityTo(CapacityBelowRefusal(registry_.Count()));
  return GiveWayAndWait(nullptr);
}

void Admission::LowerCapacityTo(std::size_t lowered) {
  std::size_t capacity = capacity_.load();
  while (lowered < capacity && !capacity_.compare_exchange_weak(capacity, lowered)) {
  }
}

void Admission::Admit(const os::AcceptedConnection& accepted, const StartThread& start_thread) {
  const ConnectionRegistry::Handle connection = registry_.Add(accepted);
  if (registry_.Count() > Capacity()) GiveWay(&*connection);
  if (start_thread(connection).Failed()) StartAgain(connection, start_thread);
}

void Admission::StartAgain(ConnectionRegistry::Handle connection, const StartThread& start_thread) {
  if (StartAfterThreadShortage(connection, start_thread).Failed()) registry_.Remove(connection);
}

// The start is tried again until the thread that served the connection that gave way has truly
// ended (which is later than its removal), or another program's have. The new connection is
// closed unread only when no thread comes in that time.
os::Error Admission::StartAfterThreadShortage(ConnectionRegistry::Handle connection,
                                              const StartThread& start_thread) {
  const auto deadline = Clock::now() + ThreadShortageWait;
  GiveWayAndWait(&*connection);
  std::chrono::milliseconds pause = FirstThreadRetryPause;
  for (;;) {
    const os::Error error = start_thread(connection);
    if (!error.Failed() || Clock::now() >= deadline) return error;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, LongestThreadRetryPause);
  }
}

// The same rule of time as for a new connection: an answer sent for long gives way only where
// it frees room of the budget.
bool Admission::MakeRoomForAnswer(const RegistryEntry* asking) {
  const Clock::time_point long_answer_start = Clock::now() - LongAnswerTime;
  return registry_.Evict([asking, long_answer_start](const ConnectionRegistry::Stages& stages) {
    GiveWaySearch search(stages.groups, asking);
    search.OfferEach(stages.stalled, [](const RegistryEntry&) { return true; });
    search.OfferEach(stages.serving, [long_answer_start](const RegistryEntry& connection) {
      return connection.serving_since < long_answer_start &&
             connection.sends_from_answer_budget.IsSet();
    });
    return search.Chosen();
  });
}

bool Admission::MakeRoomForRequest(const RegistryEntry* asking) {
  return registry_.Evict([asking](const ConnectionRegistry::Stages& stages) {
    GiveWaySearch search(stages.groups, asking);
    search.OfferEach(stages.waiting, [](const RegistryEntry& connection) {
      return connection.takes_from_request_budget.IsSet();
    });
    return search.Chosen();
  });
}

}  // namespace http
