#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/outcome.h"
#include "bridge/records_json.h"

namespace tonquel::cli {

// The JSON on one line; text that is not valid UTF-8 (a path given as raw bytes) is written
// with U+FFFD instead of failing.
std::string json_line(const nlohmann::ordered_json& value);

// Writes one line to standard output.
void print_line(const std::string& text);

// Writes the error to standard error, its code and any detail on the lines below, and ends the
// tool with exit status 1.
[[noreturn]] void fail(const Error& error);

// A command's answer: its record as one JSON line, or its error as with fail.
template <class T>
void print_json_answer(const Outcome<T>& answer) {
  if (!answer.ok()) fail(answer.error());
  print_line(json_line(to_json(answer.value())));
}

}  // namespace tonquel::cli
