#include "bridge/engine_operations.h"

#include <utility>

#include "bridge/page_events.h"
#include "engine/inspection/inspection.h"
#include "engine/job/processing_job.h"
#include "engine/job/save_output.h"
#include "engine/job/usable_cores.h"

namespace tonquel {

EngineOperations engine_operations(PreviewRunner& previews) {
  EngineOperations engine;
  engine.inspect_file = inspect_file;
  engine.try_accept_job = try_accept_job;
  engine.run_job = [](AppContext& app, JobState& job, const std::string& path, const std::string& preset) {
    // The window runs one job at a time, so the job may have every core.
    return run_job(app, job, path, preset, usable_cores(), progress_events(app));
  };
  engine.release_job = release_job;
  engine.cancel_processing = cancel_processing;
  engine.check_save_source = check_save_source;
  // The save dialog has already asked before the user chose a file that exists.
  engine.copy_output = [](const AppContext& app, const std::string& source, const std::string& destination) {
    return copy_output(app, source, destination);
  };
  engine.start_preview = [&previews](AppContext& app, const std::string& path, const std::string& preset,
                                     PreviewRunner::Answer answer) {
    previews.start(app, path, preset, std::move(answer), preview_ready_events(app));
  };
  engine.cancel_preview = [&previews] { previews.cancel(); };
  engine.hold_previews = [&previews] { previews.hold(); };
  return engine;
}

}  // namespace tonquel
