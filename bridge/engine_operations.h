#pragma once

#include <functional>
#include <string>

#include "base/outcome.h"
#include "bridge/app_context.h"
#include "engine/inspection/file_info.h"
#include "engine/job/job_state.h"
#include "engine/job/process_result.h"
#include "engine/preview/preview_records.h"
#include "engine/preview/preview_runner.h"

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

// The operations bound to the audio engine, the previews made by this runner.
EngineOperations engine_operations(PreviewRunner& previews);

}  // namespace tonquel
