#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/error.h"

namespace tonquel {

// Answer of a command that succeeded without a value (JSON null on the bridge).
struct NoValue {};

// Either a value or why there is none: a command's Error, or for a step beneath the commands
// (starting a process, finding a folder) the display text that its caller files under a code.
// Failures travel as values so that no command ever answers with an exception.
template <class T, class E = Error>
class Outcome {
 public:
  static Outcome success(T value) { return Outcome(std::move(value), {}); }
  static Outcome failure(E error) { return Outcome(std::nullopt, std::move(error)); }

  bool ok() const { return value_.has_value(); }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  const E& error() const { return error_; }

 private:
  Outcome(std::optional<T> value, E error) : value_(std::move(value)), error_(std::move(error)) {}

  std::optional<T> value_;
  E error_;
};

// An outcome whose failure is a display text.
template <class T>
using TextOutcome = Outcome<T, std::string>;

}  // namespace tonquel
