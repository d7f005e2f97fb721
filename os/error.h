#pragma once

#include <optional>
#include <utility>

namespace os {

// A failed system call's error code, as the system gave it (an errno value on POSIX systems); 0
// means success. Only os/ knows what a code means: ErrorText() and SocketErrorText() put it into
// words, and predicates such as IsResourceShortage() tell causes apart.
class [[nodiscard]] Error {
 public:
  constexpr Error() = default;
  constexpr explicit Error(int code) : code_(code) {}

  constexpr int Code() const { return code_; }
  constexpr bool Failed() const { return code_ != 0; }
  friend constexpr bool operator==(Error, Error) = default;

 private:
  int code_ = 0;
};

// What a call that can fail gives back: its value, or the error that kept it from one.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  // `error` must be a failure.
  Result(Error error) : error_(error) {}

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  Error Failure() const { return error_; }

  // Only when Ok().
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  T ValueOr(T fallback) && { return Ok() ? std::move(*value_) : std::move(fallback); }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace os
