#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error_text.h"
#include "base/outcome.h"
#include "bridge/worker_pool.h"

namespace tonquel {

// A command's answer: its record (JSON null for none) or its error text.
using CommandAnswer = TextOutcome<nlohmann::ordered_json>;
using AnswerSink = std::function<void(CommandAnswer)>;

// How the page asks for an entry: as a named command of an "invoke" request, whose arguments
// are the request's "args", or as a request kind of its own, whose arguments are the
// request's members.
enum class AskedAs { command, request };

// Where the handler runs: at once on the calling thread (it may hand its answer on to be given
// later, from any thread), or on a worker, answering before it returns.
enum class RunsOn { at_once, worker };

enum class ArgumentType {
  string,          // must be there and be a string
  optional_value,  // any JSON value, or none
};

struct CommandArgument {
  std::string name;
  ArgumentType type = ArgumentType::string;
};

// One thing the page may ask: its name, its arguments, where it runs and what answers it.
struct CommandEntry {
  using Handler = std::function<void(const nlohmann::json& arguments, AnswerSink answer)>;

  std::string name;
  AskedAs asked_as = AskedAs::command;
  std::vector<CommandArgument> arguments{};
  RunsOn runs_on = RunsOn::at_once;
  // Asked at once, before a worker is taken: a refusal text is the answer, and nothing runs.
  std::function<std::optional<std::string>()> refusal_at_once{};
  // Handed only arguments that fit the list above.
  Handler handler{};
  // What a handler that throws answers, with the exception's text as the detail.
  ErrorCode failure_code = error_code::io_failed;
};

// Everything the page may ask of the program; anything else is refused. Entries are added
// before the page can ask; calls come from any thread after that.
class CommandTable {
 public:
  explicit CommandTable(WorkerPool& workers) : workers_(workers) {}
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  void add(CommandEntry entry);
  const std::vector<CommandEntry>& entries() const { return entries_; }

  // Finds the entry, checks its arguments and runs its handler where the entry says. Every
  // call is answered exactly once: refusals at once, on the calling thread.
  void call(AskedAs asked_as, std::string_view name, const nlohmann::json& arguments, AnswerSink answer) const;

 private:
  WorkerPool& workers_;
  std::vector<CommandEntry> entries_;
};

// A string argument the entry's list names, for its handler.
std::string string_argument(const nlohmann::json& arguments, std::string_view name);

}  // namespace tonquel
