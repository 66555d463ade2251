#include "bridge/command_table.h"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

#include "bridge/error_wire.h"

namespace tonquel {
namespace {

const CommandEntry* find_entry(const std::vector<CommandEntry>& entries, AskedAs asked_as, std::string_view name) {
  for (const auto& entry : entries) {
    if (entry.asked_as == asked_as && entry.name == name) return &entry;
  }
  return nullptr;
}

std::string unknown_entry_refusal(AskedAs asked_as, std::string_view name) {
  return (asked_as == AskedAs::command ? "unknown command " : "not allowed: ") + std::string(name);
}

// The refusal of arguments that do not fit the entry, made before its handler runs; none
// when every argument fits.
std::optional<std::string> argument_refusal(const CommandEntry& entry, const nlohmann::json& arguments) {
  for (const auto& argument : entry.arguments) {
    if (argument.type == ArgumentType::optional_value) continue;
    const bool present = arguments.is_object() && arguments.contains(argument.name);
    if (present && arguments.at(argument.name).is_string()) continue;
    if (entry.asked_as == AskedAs::request) return "malformed request: no " + argument.name;
    const std::string prefix = "invalid args for command " + entry.name + ": ";
    if (!present) return prefix + "missing string argument \"" + argument.name + "\"";
    return prefix + "argument \"" + argument.name + "\" is not a string";
  }
  return std::nullopt;
}

// Passes on the first answer only, so that a handler that answers and then throws, or whose
// answer goes on to another thread, still answers once.
AnswerSink answering_once(AnswerSink answer) {
  auto answered = std::make_shared<std::atomic_flag>();
  return [answered, answer = std::move(answer)](CommandAnswer value) {
    if (!answered->test_and_set()) answer(std::move(value));
  };
}

// A handler that throws instead of answering answers the entry's failure code with the
// exception's text, so that every call is still answered.
void run_guarded(const CommandEntry::Handler& handler, ErrorCode failure_code,
                 const nlohmann::json& arguments, const AnswerSink& answer) {
  try {
    handler(arguments, answer);
  } catch (const std::exception& failure) {
    answer(CommandAnswer::failure(wire_text(error_with_detail(failure_code, failure.what()))));
  } catch (...) {
    answer(CommandAnswer::failure(wire_text(error_with_detail(failure_code, "unknown failure"))));
  }
}

}  // namespace

void CommandTable::add(CommandEntry entry) { entries_.push_back(std::move(entry)); }

void CommandTable::call(AskedAs asked_as, std::string_view name, const nlohmann::json& arguments,
                        AnswerSink answer) const {
  const CommandEntry* entry = find_entry(entries_, asked_as, name);
  if (entry == nullptr) {
    answer(CommandAnswer::failure(unknown_entry_refusal(asked_as, name)));
    return;
  }
  if (auto refusal = argument_refusal(*entry, arguments)) {
    answer(CommandAnswer::failure(*refusal));
    return;
  }
  if (entry->refusal_at_once) {
    if (auto refusal = entry->refusal_at_once()) {
      answer(CommandAnswer::failure(*refusal));
      return;
    }
  }
  AnswerSink once = answering_once(std::move(answer));
  if (entry->runs_on == RunsOn::at_once) {
    run_guarded(entry->handler, entry->failure_code, arguments, once);
    return;
  }
  workers_.submit([handler = entry->handler, failure_code = entry->failure_code, arguments,
                   once = std::move(once)] { run_guarded(handler, failure_code, arguments, once); });
}

std::string string_argument(const nlohmann::json& arguments, std::string_view name) {
  return arguments.at(name).get<std::string>();
}

}  // namespace tonquel
