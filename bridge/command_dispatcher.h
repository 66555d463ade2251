#pragma once

#include <nlohmann/json.hpp>

#include "bridge/app_context.h"
#include "bridge/command_table.h"
#include "bridge/engine_operations.h"
#include "engine/job/job_state.h"

namespace tonquel {

// The engine's commands: inspect_file, process_file, save_output and preview_file run the
// engine, cancel_processing and cancel_preview stop it. Refusals, cancel_processing and
// cancel_preview answer at once on the calling thread, the blocking commands later from a
// worker, and preview_file from the previews' own thread. A job comes before previews: it
// stops them before it starts, keeping those written, and no previews start while it runs.
class CommandDispatcher {
 public:
  CommandDispatcher(EngineOperations engine, AppContext& app, JobState& job);
  CommandDispatcher(const CommandDispatcher&) = delete;
  CommandDispatcher& operator=(const CommandDispatcher&) = delete;

  // Adds the commands to the table, whose handlers use this dispatcher for as long as the
  // table answers.
  void register_commands(CommandTable& table);

 private:
  CommandAnswer inspect_file(const nlohmann::json& arguments);
  CommandAnswer process_file(const nlohmann::json& arguments);
  CommandAnswer save_output(const nlohmann::json& arguments);
  void preview_file(const nlohmann::json& arguments, AnswerSink answer);

  EngineOperations engine_;
  AppContext& app_;
  JobState& job_;
};

}  // namespace tonquel
