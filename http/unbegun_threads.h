#pragma once

#include <chrono>
#include <deque>

#include "http/admission.h"
#include "http/connection_registry.h"
#include "os/thread.h"

namespace http {

// The connection threads that one listener thread has made without waiting for them to begin,
// so that it takes the next connection meanwhile. A thread that ends without beginning is one
// that could not be made: its connection then goes the way of a thread shortage
// (Admission::StartAgain), started again by `start_thread`, which waits for its thread to begin.
// Used by the one listener thread only.
class UnbegunThreads {
 public:
  UnbegunThreads(Admission& admission, Admission::StartThread start_thread)
      : admission_(admission), start_thread_(std::move(start_thread)) {}
  UnbegunThreads(const UnbegunThreads&) = delete;
  UnbegunThreads& operator=(const UnbegunThreads&) = delete;

  void Add(ConnectionRegistry::Handle connection, os::NewThread thread);
  // Asks the threads in the order they were made whether they have begun, until one has not
  // yet, without waiting: threads mostly begin in that order, and asking costs a system call
  // only of one that has not begun.
  void SettleBegun();
  // Waits until every thread has begun or ended, so that no connection is left without one.
  void SettleAll();

 private:
  struct Unbegun {
    ConnectionRegistry::Handle connection;
    os::NewThread thread;
  };

  // Whether the thread's beginning is known, after at most `wait`.
  bool Settle(Unbegun& unbegun, std::chrono::milliseconds wait);

  Admission& admission_;
  const Admission::StartThread start_thread_;
  std::deque<Unbegun> threads_;
};

}  // namespace http
