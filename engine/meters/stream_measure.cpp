#include "engine/meters/stream_measure.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/ffmpeg/float_wav_stream.h"
#include "engine/meters/band_analysis.h"
#include "engine/meters/loudness_analysis.h"

namespace tonquel {
namespace {

// Pieces of samples from the thread that drains the pipe to the one that analyses them. The
// pipe holds a fraction of a second of a job's output, and a writer that finds it full waits:
// drained at once, the pipe never holds the job back while an analysis runs. The input's own
// decode runs far faster than the analysis, though, and what it gave piled up here (760 MB for
// an hour of stereo): beyond a bound the reader waits, and with it that decode, whose output
// nobody else waits for. A job's output stays far below it.
class Pieces {
 public:
  void put(std::vector<float> piece) {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return held_samples_ < kMostHeldSamples; });
      held_samples_ += piece.size();
      pieces_.push_back(std::move(piece));
    }
    ready_.notify_one();
  }
  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ready_.notify_one();
  }
  // The next piece; empty once the stream has ended and every piece was taken.
  std::vector<float> take() {
    std::vector<float> piece;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return ended_ || !pieces_.empty(); });
      if (pieces_.empty()) return {};
      piece = std::move(pieces_.front());
      pieces_.pop_front();
      held_samples_ -= piece.size();
    }
    room_.notify_one();
    return piece;
  }

 private:
  // 64 MiB of samples: some three minutes of stereo.
  static constexpr std::size_t kMostHeldSamples = 16 * 1024 * 1024;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::vector<float>> pieces_;
  std::size_t held_samples_ = 0;
  bool ended_ = false;
};

}  // namespace

std::optional<StreamMeasure> measure_stream(PipeReader& pipe, const MeasuredSeconds& measured) {
  FloatWavStream stream(pipe);
  const auto format = stream.read_header();
  if (!format) return std::nullopt;
  LoudnessAnalysis loudness(format->sample_rate, format->channels, format->channel_mask);
  BandAnalysis bands(format->sample_rate, format->channels);
  Pieces pieces;
  std::jthread analysis([&] {
    for (auto piece = pieces.take(); !piece.empty(); piece = pieces.take()) {
      loudness.add(piece);
      bands.add(piece);
    }
  });
  // However the reading ends (a progress report may throw), the analysis ends with it.
  struct EndOfPieces {
    Pieces& pieces;
    ~EndOfPieces() { pieces.end(); }
  } end_of_pieces{pieces};
  std::int64_t frames = 0;
  for (auto samples = stream.read_samples(); !samples.empty(); samples = stream.read_samples()) {
    pieces.put(std::vector<float>(samples.begin(), samples.end()));
    frames += static_cast<std::int64_t>(samples.size()) / format->channels;
    if (measured) measured(static_cast<double>(frames) / format->sample_rate);
  }
  pieces.end();
  analysis.join();
  return StreamMeasure{
      .loudness = loudness.result(), .bands = bands.finish(), .frames = frames, .sample_rate = format->sample_rate};
}

}  // namespace tonquel
