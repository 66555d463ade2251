#include "engine/preview/band_energy_scan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/error_text.h"
#include "engine/ffmpeg/error_tail.h"
#include "engine/ffmpeg/ffmpeg_locator.h"
#include "engine/ffmpeg/float_wav_stream.h"
#include "engine/ffmpeg/running_ffmpeg.h"

namespace tonquel {
namespace {

constexpr int kBandLowHz = 6000;
constexpr int kBandHighHz = 16000;
constexpr int kBlocksPerSecond = 10;

// Two second-order filters at each edge: the band's edges fall by 24 dB an octave. A rate too
// low for the band keeps the top of what it carries.
std::string band_filter(int rate) {
  // At 44100 Hz the lower edge stays at 6000; at 16000 Hz it drops to 4800.
  const std::string low = std::to_string(rate > 0 ? std::min(kBandLowHz, rate * 3 / 10) : kBandLowHz);
  std::string filter = "highpass=f=" + low + ",highpass=f=" + low;
  // The upper edge is used only below 45% of the rate: 44100 Hz gives 19845 and keeps it, 32000 Hz
  // gives 14400 and leaves it out. An unknown rate keeps both edges.
  if (rate <= 0 || kBandHighHz < rate * 45 / 100) {
    const std::string high = std::to_string(kBandHighHz);
    filter += ",lowpass=f=" + high + ",lowpass=f=" + high;
  }
  return filter;
}

// Sums the squares of the stream's samples into blocks as they arrive.
BandEnergy measure(FloatWavStream& stream, const WavFormat& format) {
  BandEnergy energy;
  energy.sample_rate = format.sample_rate;
  // 44100 Hz gives 4410 frames. The minimum of one matters later, when the excerpt's length is
  // divided by block_frames.
  energy.block_frames = std::max<std::int64_t>(1, std::llround(static_cast<double>(format.sample_rate) / kBlocksPerSecond));
  double block = 0;
  std::int64_t in_block = 0;
  // Each read has to hold whole frames, because i steps by the channel count and the inner loop
  // reads that many samples from it.
  for (auto samples = stream.read_samples(); !samples.empty(); samples = stream.read_samples()) {
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(format.channels)) {
      for (int channel = 0; channel < format.channels; ++channel) {
        const double sample = samples[i + static_cast<std::size_t>(channel)];
        block += sample * sample;
      }
      if (++in_block == energy.block_frames) {
        energy.blocks.push_back(block);
        block = 0;
        in_block = 0;
      }
      ++energy.frames;
    }
  }
  // 10000 frames in blocks of 4410 give a third block of 1180; an exact multiple adds no empty
  // block.
  if (in_block > 0) energy.blocks.push_back(block);
  return energy;
}

}  // namespace

Outcome<BandEnergy> scan_band_energy(const EngineHost& app, JobState& state, const std::string& input_url,
                                     int input_rate, ProcessPriority priority) {
  ProcessCommand command = ffmpeg_command(locate_ffmpeg(app));
  // The filters on one thread: split over every core, each of the decoder's small frames cost
  // more in handing over than in filtering (seven times the wall time on 15 cores), for the
  // same samples.
  command.arguments = {"-hide_banner", "-nostats", "-filter_threads", "1", "-i", input_url, "-map", "0:a:0", "-vn",
                       "-af", band_filter(input_rate), "-c:a", "pcm_f32le", "-f", "wav", "pipe:1"};
  command.standard_output = StreamTarget::pipe;
  command.standard_error = StreamTarget::pipe;
  command.priority = priority;
  auto child = ChildProcess::start(command);
  if (!child.ok()) return Outcome<BandEnergy>::failure(error_with_detail(error_code::ffmpeg_missing, child.error()));

  RunningFfmpeg ffmpeg(state, std::move(child).value());
  FloatWavStream stream(ffmpeg.standard_output());
  const auto format = stream.read_header();
  BandEnergy energy;
  if (format) energy = measure(stream, *format);
  const bool exited_cleanly = ffmpeg.wait_for_exit();
  const std::string error_text = ffmpeg.error_text();

  if (state.cancelled.load()) return Outcome<BandEnergy>::failure(error_of(error_code::cancelled));
  if (!exited_cleanly || !format) {
    return Outcome<BandEnergy>::failure(error_with_detail(error_code::ffmpeg_failed, run_failure_detail(error_text)));
  }
  // A stream without samples has nothing to preview, and a job of it fails the same way.
  if (energy.frames == 0) {
    return Outcome<BandEnergy>::failure(error_with_detail(error_code::ffmpeg_failed, kNoSamplesDetail));
  }
  return Outcome<BandEnergy>::success(std::move(energy));
}

}  // namespace tonquel
