#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tonquel {

// Answer of a command that succeeded without a value (JSON null on the bridge).
struct NoValue {};

// Either a command's value or one error text ("code" or "code\ndetail").
// Failures travel as values so that no command ever answers with an exception.
template <class T>
class Outcome {
 public:
  static Outcome success(T value) { return Outcome(std::move(value), {}); }
  static Outcome failure(std::string error_text) { return Outcome(std::nullopt, std::move(error_text)); }

  bool ok() const { return value_.has_value(); }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  const std::string& error() const { return error_; }

 private:
  Outcome(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}

  std::optional<T> value_;
  std::string error_;
};

}  // namespace tonquel
