/*
 * Wraps the page's event channel in callbacks that report progress and finished previews.
 */
#include "bridge/page_events.h"

#include "bridge/records_json.h"

namespace tonquel {

nlohmann::ordered_json progress_payload(std::uint32_t percent) { return {{"percent", percent}}; }

// The sink keeps a reference, so app must outlive it.
ProgressSink progress_events(AppContext& app) {
  return [&app](std::uint32_t percent) { app.emit_event(kProcessProgressEvent, progress_payload(percent)); };
}

PreviewRunner::ReadySink preview_ready_events(AppContext& app) {
  return [&app](const PreviewReady& ready) { app.emit_event(kPreviewReadyEvent, to_json(ready)); };
}

}  // namespace tonquel
