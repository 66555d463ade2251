#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/app_context.h"
#include "engine/meters/metered_run.h"
#include "engine/preview/preview_runner.h"

namespace tonquel {

// The names of the events the page listens to.
inline constexpr std::string_view kProcessProgressEvent = "process-progress";
inline constexpr std::string_view kPreviewReadyEvent = "preview-ready";

// The payload of a job's progress event.
nlohmann::ordered_json progress_payload(std::uint32_t percent);

// A job's progress, sent to the page as "process-progress" events.
ProgressSink progress_events(AppContext& app);

// The previews as they are written, sent to the page as "preview-ready" events.
PreviewRunner::ReadySink preview_ready_events(AppContext& app);

}  // namespace tonquel
