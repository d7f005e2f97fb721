#include "http/unbegun_threads.h"

namespace http {

void UnbegunThreads::Add(ConnectionRegistry::Handle connection, os::NewThread thread) {
  threads_.push_back(Unbegun{connection, std::move(thread)});
}

void UnbegunThreads::SettleBegun() {
  while (!threads_.empty() && Settle(threads_.front(), std::chrono::milliseconds(0))) {
    threads_.pop_front();
  }
}

void UnbegunThreads::SettleAll() {
  for (Unbegun& unbegun : threads_) Settle(unbegun, os::NewThread::UntilKnown);
  threads_.clear();
}

// A connection whose thread has begun is that thread's: it may have ended and gone already.
bool UnbegunThreads::Settle(Unbegun& unbegun, std::chrono::milliseconds wait) {
  const std::optional<os::Error> began = unbegun.thread.Began(wait);
  if (!began) return false;
  if (began->Failed()) admission_.StartAgain(unbegun.connection, start_thread_);
  return true;
}

}  // namespace http
