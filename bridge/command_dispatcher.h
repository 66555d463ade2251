#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/outcome.h"
#include "bridge/app_context.h"
#include "bridge/records_json.h"
#include "bridge/worker_pool.h"
#include "engine/job/job_state.h"

namespace tonquel {

// The engine's operations behind the commands. The program binds them to the engine;
// tests bind them to fakes that fail or throw on purpose.
struct EngineOperations {
  std::function<Outcome<FileInfo>(AppContext&, const std::string& path)> inspect_file;
  std::function<bool(JobState&)> try_accept_job;
  std::function<Outcome<ProcessResult>(AppContext&, JobState&, const std::string& path,
                                       const std::string& preset)>
      run_job;
  std::function<void(JobState&)> release_job;
  std::function<void(JobState&)> cancel_processing;
  std::function<Outcome<NoValue>(const AppContext&, const std::string& source)> check_save_source;
  std::function<Outcome<NoValue>(const AppContext&, const std::string& source, const std::string& destination)>
      copy_output;
  // Starts the previews of a file and answers the excerpt through the callback, from any thread.
  std::function<void(AppContext&, const std::string& path, const std::string& preset,
                     std::function<void(Outcome<PreviewExcerpt>)> answer)>
      start_preview;
  // Stops the previews and deletes them, without waiting.
  std::function<void()> cancel_preview;
  // Stops the previews being made for a job, waiting until they have stopped, and keeps those
  // written for the song's next preview_file.
  std::function<void()> hold_previews;
};

// A command's answer: its record (JSON null for none) or its error text.
using CommandAnswer = TextOutcome<nlohmann::ordered_json>;
using AnswerSink = std::function<void(CommandAnswer)>;

// Routes a page call by command name to the engine. Every call is answered exactly once:
// refusals, cancel_processing and cancel_preview at once on the calling thread, the blocking
// commands later from a worker thread, and preview_file from the previews' own (the caller
// moves the answer to wherever it must go). A job comes before previews: it stops them before
// it starts, keeping those written, and no previews start while it runs.
class CommandDispatcher {
 public:
  CommandDispatcher(EngineOperations engine, AppContext& app, JobState& job, WorkerPool& workers);

  void dispatch(std::string_view command, const nlohmann::json& arguments, AnswerSink answer);

 private:
  void inspect_file(std::string path, AnswerSink answer);
  void process_file(std::string path, std::string preset, AnswerSink answer);
  void save_output(std::string source, std::string destination, AnswerSink answer);
  void preview_file(const std::string& path, const std::string& preset, AnswerSink answer);

  EngineOperations engine_;
  AppContext& app_;
  JobState& job_;
  WorkerPool& workers_;
};

}  // namespace tonquel
