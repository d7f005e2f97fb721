#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "http/connection_registry.h"
#include "os/error.h"
#include "os/socket.h"

namespace http {

// Which connections a server takes, and who gives way for another.
//
// A connection gives way when
// - a new connection takes the server past its capacity (what the process's limits allow, less
//   its reserves): one connection gives way for it, without the listener waiting for it to end;
//   once the connections pass the capacity by half the descriptors kept for the handler's files,
//   the listener also waits for it to end, and takes no more while none can give way: the rest
//   wait in the backlog;
// - the system refuses a connection for lack of descriptors: one gives way, and the listener
//   waits for it to end;
// - no thread can be made for a new connection: another gives way, and the start is tried again
//   for a while;
// - an answer finds no room in the answer budget (answer_budget.h): an answer that holds room of
//   it gives way, a stalled one first, else one still sent LongAnswerTime after its request;
// - a request finds no room in the request budget (request_budget.h): a waiting request that
//   takes from it gives way.
//
// Who gives way: a connection of the address group (address_groups.h) that holds the most
// connections, once it holds more than CrowdedGroupConnections; among groups that hold no more,
// or when none of the crowded ones can give way, any connection. Among those, in this order:
// 1. the connection whose answer has waited longest for room in the answer budget: it holds
//    neither a file nor an answer, and its wait would end in a bare 503;
// 2. the connection that has waited longest without completing a request, passing over those
//    whose request bytes have arrived but are not read yet (their thread is about to serve them)
//    and those accepted within RequestArrivalGrace (their request may still be on its way);
// 3. the answer whose client has taken nothing for longest (a stalled one);
// 4. an answer still being sent LongAnswerTime after its request was complete, the one that came
//    first;
// 5. a connection accepted within RequestArrivalGrace that has no request bytes yet.
// Never an answer sent for less than LongAnswerTime whose client takes its bytes, a request
// waiting to be read, or the connection that another gives way for.
class Admission {
 public:
  // A request sent right after connecting may arrive a moment after the connection is accepted.
  static constexpr std::chrono::milliseconds RequestArrivalGrace{100};
  // Every answer of a challenge is in the socket's buffer at once, within a fraction of this; a
  // client that keeps a longer one going, however steadily it reads, holds its place only while
  // nobody else needs it.
  static constexpr std::chrono::milliseconds LongAnswerTime{2000};
  // An authority's own networks hold a handful of connections each, even when it checks many
  // names at once.
  static constexpr std::size_t CrowdedGroupConnections = 16;
  // The longest the listener waits for a connection that gave way to end.
  static constexpr std::chrono::milliseconds EvictionWait{1000};
  // How long a thread start is tried again once another connection has given way for it.
  static constexpr std::chrono::milliseconds ThreadShortageWait{2000};

  using StartThread = std::function<os::Error(ConnectionRegistry::Handle)>;
  // Ends the waits for room in the budgets of connections that gave way
  // (MemoryBudget::WakeWaiters).
  using WakeRoomWaiters = std::function<void()>;

  // `capacity` 0: what the process's limits allow now.
  Admission(ConnectionRegistry& registry, std::size_t capacity,
            WakeRoomWaiters wake_room_waiters = {});

  std::size_t Capacity() const { return capacity_.load(); }
  // Before the listener takes a connection: whether it may, having one give way past the
  // capacity's margin.
  bool MayAccept();
  // The system refused a connection for lack of resources (`refusal`): one gives way, and this
  // waits for it to end. False when none could. Where the refusal is the process's descriptor
  // limit, the connections open then count as that limit from now on, if that gives a smaller
  // capacity.
  bool GiveWayAfterRefusal(os::Error refusal);
  // Registers an accepted connection and has `start_thread` start the thread that serves it;
  // closes it when no thread comes.
  void Admit(const os::AcceptedConnection& accepted, const StartThread& start_thread);
  // A connection that has no thread (its thread could not be made, or ended before it began):
  // another gives way and `start_thread` is tried again for a while; closes it when no thread
  // comes.
  void StartAgain(ConnectionRegistry::Handle connection, const StartThread& start_thread);
  // An answer needs room in the budget: the longest stalled answer gives way, else the first of
  // those that hold room of the budget LongAnswerTime after their request, one of the most crowded
  // address group first, never `asking`, without waiting. False when none may.
  bool MakeRoomForAnswer(const RegistryEntry* asking);
  // A request being read needs room in the request budget: the connection that has waited
  // longest while its request takes from it (RegistryEntry::takes_from_request_budget) gives way,
  // one of the most crowded address group first, never `asking`, without waiting. False when none
  // holds any.
  bool MakeRoomForRequest(const RegistryEntry* asking);

  // The connection that gives way among `stages`, in the order above, or nothing; `now` tells
  // which ones were just accepted.
  static std::optional<ConnectionRegistry::Position> ChooseToGiveWay(
      const ConnectionRegistry::Stages& stages, const RegistryEntry* spared,
      std::chrono::steady_clock::time_point now);

 private:
  bool GiveWay(const RegistryEntry* spared);
  bool GiveWayAndWait(const RegistryEntry* spared);
  void LowerCapacityTo(std::size_t lowered);
  os::Error StartAfterThreadShortage(ConnectionRegistry::Handle connection,
                                     const StartThread& start_thread);

  ConnectionRegistry& registry_;
  std::atomic<std::size_t> capacity_;
  const WakeRoomWaiters wake_room_waiters_;
};

}  // namespace http
