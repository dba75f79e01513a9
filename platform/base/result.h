#pragma once
// The error style below the dispatch boundary: a function that can fail returns Result<T>,
// either its value or an Error saying what went wrong. (ControlError stays at the dispatch
// boundary, where callers of a control see it.) Shaped like std::expected, which this
// project's C++20 build does not have, so moving to it later is a rename.
//
// Value type; any thread.

#include <string>
#include <utility>
#include <variant>

namespace base {

struct Error {
  std::string message;  // a whole sentence for the user or the log
  int code = 0;         // an errno value or a caller's own code; 0 when none fits
};

// The error of a failed result: `return base::Fail("...")`.
inline Error Fail(std::string message, int code = 0) {
  return Error{std::move(message), code};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool ok_ = true;
};

// The message of a failed result, empty for a success: for an answer that is a text, empty
// when all went well (a command's reply, a status line).
template <class T>
std::string MessageOf(const Result<T>& result) {
  return result ? std::string() : result.error().message;
}

}  // namespace base
