#pragma once

#include <nlohmann/json.hpp>

#include "engine/inspection/file_info.h"
#include "engine/job/process_result.h"
#include "engine/meters/sound_change.h"
#include "engine/preview/preview_records.h"

namespace tonquel {

// Records keep their keys in the documented order on the bridge, hence ordered_json.
nlohmann::ordered_json to_json(const FileInfo& info);
nlohmann::ordered_json to_json(const LoudnessChange& loudness);
nlohmann::ordered_json to_json(const SpectrumChange& spectrum);
nlohmann::ordered_json to_json(const ProcessResult& result);
nlohmann::ordered_json to_json(const PreviewExcerpt& excerpt);
nlohmann::ordered_json to_json(const PreviewReady& ready);

}  // namespace tonquel
