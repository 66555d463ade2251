#pragma once

#include <chrono>

#include "engine/job/job_state.h"

namespace tonquel {

// For a program that is about to end: nothing can use the running job's output any more, so
// the job is cancelled like any other (its ffmpeg ends, its partial output goes) and waited
// for, at most `limit`. True when no job runs any more.
bool stop_job_before_exit(JobState& state, std::chrono::milliseconds limit);

}  // namespace tonquel
