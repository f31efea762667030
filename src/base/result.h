// The one error shape at the layer edges: a value, or the failure with its kind and the text of
// what failed. A page call's answer is built from one of these (base/answer.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quorvane {

// What kind of failure it was, so that a caller can tell failures apart without reading the
// text. The names cross to the page beside the text (code_name).
enum class ErrorCode {
  failed,          // nothing more specific is known
  not_found,       // no such command, file or entry
  argument,        // the call's arguments or statement are not acceptable
  refused,         // not allowed: the caller, the capability or the statement kind
  poisoned,        // a lock that a failure inside it has poisoned
  busy,            // the database is locked by another connection
  constraint,      // a constraint of the schema refused the change
  mismatch,        // a value of the wrong type for its column
  corrupt,         // the database file is damaged
  not_a_database,  // the file is not a database
  cannot_open,     // the database file cannot be opened
  io,              // reading or writing the file failed
  full,            // the disk or the database is full
  read_only,       // the database cannot be written
  unavailable,     // a service of the desktop is missing or locked
};

constexpr std::string_view code_name(ErrorCode code) {
  switch (code) {
    case ErrorCode::failed:
      return "failed";
    case ErrorCode::not_found:
      return "not_found";
    case ErrorCode::argument:
      return "argument";
    case ErrorCode::refused:
      return "refused";
    case ErrorCode::poisoned:
      return "poisoned";
    case ErrorCode::busy:
      return "busy";
    case ErrorCode::constraint:
      return "constraint";
    case ErrorCode::mismatch:
      return "mismatch";
    case ErrorCode::corrupt:
      return "corrupt";
    case ErrorCode::not_a_database:
      return "not_a_database";
    case ErrorCode::cannot_open:
      return "cannot_open";
    case ErrorCode::io:
      return "io";
    case ErrorCode::full:
      return "full";
    case ErrorCode::read_only:
      return "read_only";
    case ErrorCode::unavailable:
      return "unavailable";
  }
  return "failed";
}

// A failure: its kind and its text, ready for a person to read.
struct Failure {
  ErrorCode code = ErrorCode::failed;
  std::string text;
};

inline Failure fail(std::string text) { return Failure{ErrorCode::failed, std::move(text)}; }
inline Failure fail(ErrorCode code, std::string text) { return Failure{code, std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : outcome_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return outcome_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() { return std::get<0>(outcome_); }
  const T& value() const { return std::get<0>(outcome_); }
  // Only when !ok().
  const Failure& failure() const { return std::get<1>(outcome_); }
  const std::string& error() const { return failure().text; }
  ErrorCode code() const { return failure().code; }

 private:
  std::variant<T, Failure> outcome_;
};

// A result without a value; done() is its success.
struct Done {};
using Status = Result<Done>;
inline Status done() { return Done{}; }

}  // namespace quorvane
