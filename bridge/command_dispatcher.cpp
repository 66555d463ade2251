#include "bridge/command_dispatcher.h"

#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "base/error_text.h"
#include "bridge/error_wire.h"

namespace tonquel {
namespace {

// The shell's own refusal of a call whose named arguments are missing or not strings, made
// before any engine code runs; none when every argument fits.
std::optional<std::string> argument_refusal(std::string_view command, const nlohmann::json& arguments,
                                            std::initializer_list<std::string_view> names) {
  const std::string prefix = "invalid args for command " + std::string(command) + ": ";
  for (std::string_view name : names) {
    if (!arguments.is_object() || !arguments.contains(name)) {
      return prefix + "missing string argument \"" + std::string(name) + "\"";
    }
    if (!arguments.at(name).is_string()) return prefix + "argument \"" + std::string(name) + "\" is not a string";
  }
  return std::nullopt;
}

std::string string_argument(const nlohmann::json& arguments, std::string_view name) {
  return arguments.at(name).get<std::string>();
}

CommandAnswer answer_of(const Outcome<FileInfo>& outcome) {
  return outcome.ok() ? CommandAnswer::success(to_json(outcome.value())) : CommandAnswer::failure(wire_text(outcome.error()));
}

CommandAnswer answer_of(const Outcome<ProcessResult>& outcome) {
  return outcome.ok() ? CommandAnswer::success(to_json(outcome.value())) : CommandAnswer::failure(wire_text(outcome.error()));
}

CommandAnswer answer_of(const Outcome<PreviewExcerpt>& outcome) {
  return outcome.ok() ? CommandAnswer::success(to_json(outcome.value())) : CommandAnswer::failure(wire_text(outcome.error()));
}

CommandAnswer answer_of(const Outcome<NoValue>& outcome) {
  return outcome.ok() ? CommandAnswer::success(nullptr) : CommandAnswer::failure(wire_text(outcome.error()));
}

// Runs a worker task; a task that throws instead of returning answers the command's failure
// code with the exception's text, so that every call is still answered.
template <class Task>
CommandAnswer guarded(ErrorCode failure_code, Task&& task) {
  try {
    return task();
  } catch (const std::exception& failure) {
    return CommandAnswer::failure(wire_text(error_with_detail(failure_code, failure.what())));
  } catch (...) {
    return CommandAnswer::failure(wire_text(error_with_detail(failure_code, "unknown failure")));
  }
}

// Hands the job back however run_job ends, so that a failed worker never leaves it busy.
class JobRelease {
 public:
  JobRelease(const EngineOperations& engine, JobState& job) : engine_(engine), job_(job) {}
  ~JobRelease() {
    try {
      engine_.release_job(job_);
    } catch (...) {
    }
  }
  JobRelease(const JobRelease&) = delete;
  JobRelease& operator=(const JobRelease&) = delete;

 private:
  const EngineOperations& engine_;
  JobState& job_;
};

}  // namespace

CommandDispatcher::CommandDispatcher(EngineOperations engine, AppContext& app, JobState& job, WorkerPool& workers)
    : engine_(std::move(engine)), app_(app), job_(job), workers_(workers) {}

void CommandDispatcher::dispatch(std::string_view command, const nlohmann::json& arguments, AnswerSink answer) {
  auto refused = [&](std::initializer_list<std::string_view> names) {
    auto refusal = argument_refusal(command, arguments, names);
    if (refusal) answer(CommandAnswer::failure(*refusal));
    return refusal.has_value();
  };
  if (command == "inspect_file") {
    if (refused({"path"})) return;
    inspect_file(string_argument(arguments, "path"), std::move(answer));
  } else if (command == "process_file") {
    if (refused({"path", "preset"})) return;
    process_file(string_argument(arguments, "path"), string_argument(arguments, "preset"), std::move(answer));
  } else if (command == "save_output") {
    if (refused({"source", "destination"})) return;
    save_output(string_argument(arguments, "source"), string_argument(arguments, "destination"), std::move(answer));
  } else if (command == "cancel_processing") {
    engine_.cancel_processing(job_);
    answer(CommandAnswer::success(nullptr));
  } else if (command == "preview_file") {
    if (refused({"path", "preset"})) return;
    preview_file(string_argument(arguments, "path"), string_argument(arguments, "preset"), std::move(answer));
  } else if (command == "cancel_preview") {
    engine_.cancel_preview();
    answer(CommandAnswer::success(nullptr));
  } else {
    answer(CommandAnswer::failure("unknown command " + std::string(command)));
  }
}

void CommandDispatcher::inspect_file(std::string path, AnswerSink answer) {
  workers_.submit([this, path = std::move(path), answer = std::move(answer)] {
    answer(guarded(error_code::io_failed, [&] { return answer_of(engine_.inspect_file(app_, path)); }));
  });
}

void CommandDispatcher::process_file(std::string path, std::string preset, AnswerSink answer) {
  if (!engine_.try_accept_job(job_)) {
    answer(CommandAnswer::failure(wire_text(error_code_text(error_code::busy))));
    return;
  }
  workers_.submit([this, path = std::move(path), preset = std::move(preset), answer = std::move(answer)] {
    answer(guarded(error_code::io_failed, [&] {
      JobRelease release(engine_, job_);
      engine_.hold_previews();
      return answer_of(engine_.run_job(app_, job_, path, preset));
    }));
  });
}

void CommandDispatcher::preview_file(const std::string& path, const std::string& preset, AnswerSink answer) {
  if (job_.busy.load()) {
    answer(CommandAnswer::failure(wire_text(error_code_text(error_code::busy))));
    return;
  }
  // The sink is shared: should starting fail after the engine took its copy, it is still
  // answered here, once.
  auto shared = std::make_shared<AnswerSink>(std::move(answer));
  const CommandAnswer started = guarded(error_code::io_failed, [&] {
    engine_.start_preview(app_, path, preset, [shared](const Outcome<PreviewExcerpt>& excerpt) {
      (*shared)(answer_of(excerpt));
    });
    return CommandAnswer::success(nullptr);
  });
  if (!started.ok()) (*shared)(started);
}

void CommandDispatcher::save_output(std::string source, std::string destination, AnswerSink answer) {
  workers_.submit([this, source = std::move(source), destination = std::move(destination),
                   answer = std::move(answer)] {
    answer(guarded(error_code::save_failed, [&] {
      if (auto checked = engine_.check_save_source(app_, source); !checked.ok()) return answer_of(checked);
      return answer_of(engine_.copy_output(app_, source, destination));
    }));
  });
}

}  // namespace tonquel
