// The one error shape at the layer edges: a value or the text of what failed, the way an
// Answer carries a page call's outcome.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorvane {

// The text of a failure, ready for a person to read.
struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : outcome_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return outcome_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() { return std::get<0>(outcome_); }
  const T& value() const { return std::get<0>(outcome_); }
  // Only when !ok().
  const std::string& error() const { return std::get<1>(outcome_).text; }

 private:
  std::variant<T, Failure> outcome_;
};

// A result without a value; done() is its success.
struct Done {};
using Status = Result<Done>;
inline Status done() { return Done{}; }

}  // namespace quorvane
