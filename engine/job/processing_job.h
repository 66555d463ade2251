#pragma once

#include <string>

#include "base/outcome.h"
#include "base/engine_host.h"
#include "engine/job/job_state.h"
#include "engine/job/process_result.h"
#include "engine/meters/metered_run.h"

namespace tonquel {

// Only one job runs at a time. Accepting is the busy test, made on the caller's thread before
// the job goes to a worker: false means the answer is "busy", and then neither flag has been
// touched. An accepted job starts with the cancel flag cleared.
bool try_accept_job(JobState& state);

// The job: checks the preset and the file, runs ffmpeg over it into the jobs directory while
// reporting its rising percent, 100 last and only on success, and answers the result or an
// error. Blocks until
// ffmpeg has ended. A cancel at any time after acceptance turns the answer into "cancelled";
// whatever the answer, no output but a successful one is left behind. The job keeps up to
// `cores` cores busy; its output is the same whatever their number.
Outcome<ProcessResult> run_job(EngineHost& app, JobState& state, const std::string& path, const std::string& preset,
                               unsigned cores, const ProgressSink& progress);

// Ends an accepted job, so that the next one may be accepted.
void release_job(JobState& state);

// Stops the running job, if any, by ending its ffmpeg; the job then answers "cancelled" and
// deletes its partial output. Never fails.
void cancel_processing(JobState& state);

}  // namespace tonquel
