#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "base/engine_host.h"
#include "engine/ffmpeg/child_process.h"
#include "engine/inspection/file_identity.h"
#include "engine/inspection/file_info.h"
#include "engine/job/job_state.h"
#include "engine/preview/excerpt_choice.h"
#include "engine/preview/preview_records.h"
#include "engine/sound/job_graph.h"

namespace tonquel {

// A preview is the excerpt of one song processed with one preset, or left as it is ("original",
// to compare with), in a lossless file, so that no codec noise hides or adds a difference.
inline constexpr std::string_view kOriginalPreview = "original";

// The type of a preview's file: 32-bit float WAV for the original, whose decoded samples may lie
// beyond full scale; 24-bit FLAC for a preset's, whose true-peak ceiling keeps them within it.
std::string_view preview_extension(std::string_view key);
inline constexpr double kPreviewSeconds = 20;

// What the previews of one song share: the song as inspection describes it, the rate its
// stream decodes at, and the stretch of it that every preview reads and keeps.
struct PreviewSource {
  FileInfo info;
  // The song's file as it was before it was inspected: a preview is only made of that file.
  std::optional<FileIdentity> identity;
  int decoded_rate = 0;
  InputSpan span;

  // Where the excerpt lies, in seconds.
  PreviewExcerpt excerpt() const;
};

// Where the excerpt lies: the song's most strained stretch of this many seconds, or the
// stretch from a start of the caller's.
struct ExcerptRequest {
  double seconds = kPreviewSeconds;
  std::optional<double> start_seconds;
};

// Checks the file as a job does, decodes it once to measure where its highs are strongest, and
// places the excerpt. ffmpeg runs with this priority, its handle in state.child, where a cancel
// reaches it. The errors are the inspection's, "cancelled", "ffmpeg_missing" and
// "ffmpeg_failed".
Outcome<PreviewSource> prepare_preview(EngineHost& app, JobState& state, const std::string& path,
                                       const ExcerptRequest& request, ProcessPriority priority);

// What writing a preview gave: the file's size, and the loudness and band levels of the excerpt
// as it is and of the preview (missing when a meter did not report).
struct RenderedPreview {
  std::uintmax_t size_bytes = 0;
  std::optional<LoudnessChange> loudness;
  std::optional<SpectrumChange> spectrum;
};

// Writes the preview named by key (a preset key or "original") of the source to output, with
// the processing job's own graph and cores, measuring its loudness and band levels and the
// excerpt's on the way. The errors are those of a job's ffmpeg run ("invalid_preset" for a key
// that names neither), and "io_failed" when the song's file is no longer the one the excerpt was
// placed in (replaced or changed); a preview that would hold no audio is the job's own error for
// a song too short for the preset's filters. No output is left behind but a whole one.
Outcome<RenderedPreview> render_preview(const EngineHost& app, JobState& state, const PreviewSource& source,
                                        std::string_view key, const std::filesystem::path& output, unsigned cores,
                                        ProcessPriority priority);

// The previews in the order they are made: the chosen preset's first, the one the user hears
// first, then the original to compare it with, then the other presets from mildest to
// strongest.
std::vector<std::string> preview_order(std::string_view chosen);

// What a preview of the excerpt reads of a song of this many samples at this rate: the song
// from its start, as the job does, and a tail after the excerpt, as far as the song reaches, for
// the filters that look ahead.
InputSpan preview_span(const SampleRange& excerpt, std::int64_t frames, int sample_rate);

}  // namespace tonquel
