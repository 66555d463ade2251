/*
 * Connects the page's named commands to the engine's operations and turns each outcome into an
 * answer. The table checks a call's arguments, asks for an immediate refusal where the entry has
 * one, and then runs the handler, which calls the engine. One job state links the commands:
 * process_file takes it, cancel_processing acts on it, and preview_file is refused while it is
 * busy.
 */
#include "bridge/command_dispatcher.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/error_text.h"
#include "bridge/error_wire.h"
#include "bridge/records_json.h"

namespace tonquel {
namespace {

// The one place where an engine's outcome becomes the page's answer.
template <class Record>
CommandAnswer answer_of(const Outcome<Record>& outcome) {
  if (!outcome.ok()) return CommandAnswer::failure(wire_text(outcome.error()));
  // The untaken branch is not instantiated, so NoValue needs no to_json; its success is JSON null.
  if constexpr (std::is_same_v<Record, NoValue>) {
    return CommandAnswer::success(nullptr);
  } else {
    return CommandAnswer::success(to_json(outcome.value()));
  }
}

// Hands the job back however run_job ends, so that a failed worker never leaves it busy.
class JobRelease {
 public:
  JobRelease(const EngineOperations& engine, JobState& job) : engine_(engine), job_(job) {}
  ~JobRelease() {
    // A destructor is noexcept by default, so an exception escaping from here would end the
    // program.
    try {
      engine_.release_job(job_);
    } catch (...) {
    }
  }
  // A copy would release the same job twice.
  JobRelease(const JobRelease&) = delete;
  JobRelease& operator=(const JobRelease&) = delete;

 private:
  const EngineOperations& engine_;
  JobState& job_;
};

std::optional<std::string> busy_refusal() { return wire_text(error_of(error_code::busy)); }

}  // namespace

CommandDispatcher::CommandDispatcher(EngineOperations engine, AppContext& app, JobState& job)
    : engine_(std::move(engine)), app_(app), job_(job) {}

void CommandDispatcher::register_commands(CommandTable& table) {
  using nlohmann::json;
  table.add({.name = "inspect_file",
             .arguments = {{"path"}},
             .runs_on = RunsOn::worker,
             .handler = [this](const json& arguments, AnswerSink answer) { answer(inspect_file(arguments)); }});
  // The job is accepted at once, so that a second one is busy before any worker is taken.
  table.add({.name = "process_file",
             .arguments = {{"path"}, {"preset"}},
             .runs_on = RunsOn::worker,
             .refusal_at_once = [this] { return engine_.try_accept_job(job_) ? std::nullopt : busy_refusal(); },
             .handler = [this](const json& arguments, AnswerSink answer) { answer(process_file(arguments)); }});
  // A throw here answers save_failed instead of the table's default, io_failed.
  table.add({.name = "save_output",
             .arguments = {{"source"}, {"destination"}},
             .runs_on = RunsOn::worker,
             .handler = [this](const json& arguments, AnswerSink answer) { answer(save_output(arguments)); },
             .failure_code = error_code::save_failed});
  // Runs on the calling thread, so it needs no free worker while a job occupies one.
  table.add({.name = "cancel_processing", .handler = [this](const json&, AnswerSink answer) {
               engine_.cancel_processing(job_);
               answer(CommandAnswer::success(nullptr));
             }});
  // The refusal only reads busy and takes nothing, so a preview has no job to release.
  table.add({.name = "preview_file",
             .arguments = {{"path"}, {"preset"}},
             .refusal_at_once = [this] { return job_.busy.load() ? busy_refusal() : std::nullopt; },
             .handler = [this](const json& arguments, AnswerSink answer) { preview_file(arguments, std::move(answer)); }});
  table.add({.name = "cancel_preview", .handler = [this](const json&, AnswerSink answer) {
               engine_.cancel_preview();
               answer(CommandAnswer::success(nullptr));
             }});
}

CommandAnswer CommandDispatcher::inspect_file(const nlohmann::json& arguments) {
  return answer_of(engine_.inspect_file(app_, string_argument(arguments, "path")));
}

CommandAnswer CommandDispatcher::process_file(const nlohmann::json& arguments) {
  // The job was accepted before this worker ran, so the guard comes first: a throw from
  // hold_previews or from reading an argument still releases it. It also releases before the
  // handler passes the answer on, so the page hears of the result after the job is handed back.
  JobRelease release(engine_, job_);
  engine_.hold_previews();
  return answer_of(engine_.run_job(app_, job_, string_argument(arguments, "path"), string_argument(arguments, "preset")));
}

void CommandDispatcher::preview_file(const nlohmann::json& arguments, AnswerSink answer) {
  // Returns without waiting for the excerpt; the callback owns the answer sink and uses nothing of
  // this dispatcher.
  engine_.start_preview(app_, string_argument(arguments, "path"), string_argument(arguments, "preset"),
                        [answer = std::move(answer)](const Outcome<PreviewExcerpt>& excerpt) { answer(answer_of(excerpt)); });
}

CommandAnswer CommandDispatcher::save_output(const nlohmann::json& arguments) {
  const std::string source = string_argument(arguments, "source");
  // A refused source ends the command here, before the destination is read or anything is copied.
  if (auto checked = engine_.check_save_source(app_, source); !checked.ok()) return answer_of(checked);
  return answer_of(engine_.copy_output(app_, source, string_argument(arguments, "destination")));
}

}  // namespace tonquel
