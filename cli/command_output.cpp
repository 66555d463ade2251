#include "cli/command_output.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "bridge/error_wire.h"

namespace tonquel::cli {

std::string json_line(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void print_line(const std::string& text) { std::cout << text << '\n' << std::flush; }

void fail(const Error& error) {
  std::cerr << wire_text(error) << '\n' << std::flush;
  // CLI11 turns this into the exit status without a message of its own.
  throw CLI::RuntimeError(1);
}

}  // namespace tonquel::cli
