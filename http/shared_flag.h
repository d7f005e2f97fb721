#pragma once

#include <atomic>

namespace http {

// A flag that one thread sets and others read, copied like a bool, so that a record holding it
// can still be made and copied as a plain aggregate.
class SharedFlag {
 public:
  SharedFlag() = default;
  SharedFlag(const SharedFlag& other) : set_(other.IsSet()) {}
  SharedFlag& operator=(const SharedFlag& other) {
    Set(other.IsSet());
    return *this;
  }

  void Set(bool value) { set_.store(value, std::memory_order_relaxed); }
  bool IsSet() const { return set_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> set_{false};
};

}  // namespace http
