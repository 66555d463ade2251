/*
 * Fills the dispatcher's table of operations with thin lambdas that forward to the engine. The job
 * and file operations capture nothing and get their state with each call, while the preview
 * operations share one runner by reference. That runner must therefore outlive the returned object
 * and every copy of it.
 */
#include "app/engine_operations.h"

#include <utility>

#include "bridge/page_events.h"
#include "engine/inspection/inspection.h"
#include "engine/job/processing_job.h"
#include "engine/job/save_output.h"
#include "engine/job/usable_cores.h"

namespace tonquel {

EngineOperations engine_operations(PreviewRunner& previews) {
  EngineOperations engine;
  engine.inspect_file = [](AppContext& app, const std::string& path) { return inspect_file(app, path); };
  engine.try_accept_job = [](JobState& job) { return try_accept_job(job); };
  // The core count is asked for anew at each job, and the progress events are bound to the app of
  // that call.
  engine.run_job = [](AppContext& app, JobState& job, const std::string& path, const std::string& preset) {
    // The window runs one job at a time, so the job may have every core.
    return run_job(app, job, path, preset, usable_cores(), progress_events(app));
  };
  engine.release_job = [](JobState& job) { release_job(job); };
  engine.cancel_processing = [](JobState& job) { cancel_processing(job); };
  engine.check_save_source = [](const AppContext& app, const std::string& source) {
    return check_save_source(app, source);
  };
  engine.copy_output = [](const AppContext& app, const std::string& source, const std::string& destination) {
    return copy_output(app, source, destination);
  };
  // The answer arrives by value and is moved on, so the runner alone holds it afterwards.
  engine.start_preview = [&previews](AppContext& app, const std::string& path, const std::string& preset,
                                     PreviewRunner::Answer answer) {
    previews.start(app, path, preset, std::move(answer), preview_ready_events(app));
  };
  engine.cancel_preview = [&previews] { previews.cancel(); };
  engine.hold_previews = [&previews] { previews.hold(); };
  return engine;
}

}  // namespace tonquel
