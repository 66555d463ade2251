#include "engine/sound/band_timing.h"

#include <cstdint>
#include <numeric>

namespace tonquel {
namespace {

// A time in microseconds turned into samples, rounded to the nearest sample with halves away
// from zero, as the filters turn their duration options into sample counts.
int microseconds_to_samples(std::int64_t microseconds, int rate) {
  return static_cast<int>((microseconds * rate + 500'000) / 1'000'000);
}

// The non-local-means denoiser's patch (p=0.0018 s) and research range (r=0.006 s).
int anlmdn_patch(int rate) { return microseconds_to_samples(1800, rate); }
int anlmdn_research(int rate) { return microseconds_to_samples(6000, rate); }

// The denoiser hops by a rate/80 window step (truncated) over a window of three steps.
int afftdn_step(int rate) { return rate / 80; }

// The spectral compressor overlaps FFT frames of 256 samples (512 above 50 kHz, 1024 above
// 100 kHz) by four.
int adrc_fft_size(int rate) { return rate > 100000 ? 1024 : rate > 50000 ? 512 : 256; }

}  // namespace

int graph_sample_rate(int input_rate) {
  if (input_rate >= kLowestGraphRate) return input_rate;
  if (input_rate > 0 && 44100 % input_rate == 0) return 44100;
  return 48000;
}

// The denoiser gives out the oldest of its three window steps, two behind the newest input.
int afftdn_latency(int rate) { return 2 * afftdn_step(rate); }

// Each output sample needs its patch and its research range of later input before it can be
// computed.
int anlmdn_latency(int rate) { return anlmdn_patch(rate) + anlmdn_research(rate); }

// A block holds the samples of one patch; the window adds a patch and a research range on
// either side of it.
int anlmdn_block(int rate) { return 2 * anlmdn_patch(rate) + 1; }
int anlmdn_window(int rate) { return anlmdn_block(rate) + 2 * anlmdn_latency(rate); }

// The compressor gives out a frame one hop after it has entered: three quarters behind.
int adrc_latency(int rate) { return adrc_fft_size(rate) - adrc_fft_size(rate) / 4; }

int hiss_band_latency(int rate) { return afftdn_latency(rate) + anlmdn_latency(rate) + 2 * adrc_latency(rate); }

}  // namespace tonquel
