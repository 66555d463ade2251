#pragma once

#include <cstdint>

namespace tonquel {

// The preset graph names frequencies up to 18 kHz, which need a rate of at least this much.
// Lower rates run the graph resampled; this rate and higher ones run it as they are.
inline constexpr int kLowestGraphRate = 32000;

// The rate the preset graph runs at for input of this rate (0 when unknown): the input's own
// rate from kLowestGraphRate up; below it 44.1 kHz for a whole fraction of 44.1 kHz
// (11.025 kHz, 22.05 kHz) and 48 kHz for all else, so the resampling ratio stays simple.
int graph_sample_rate(int input_rate);

// Samples by which each filter of the hiss band delays its output at this rate, from the way
// each one buffers its input. The other filters of the graph work sample by sample and add
// none; the final limiter's look-ahead is compensated by the limiter itself.
int afftdn_latency(int rate);
int anlmdn_latency(int rate);
int adrc_latency(int rate);

// The non-local-means denoiser works in blocks of this many samples, counted from the start of
// its stream. Each block is computed afresh from the last anlmdn_window samples of input up to
// the block's end, so a piece of the band that starts on a block boundary at least a window
// early gives the very samples the whole band gives from that window on.
int anlmdn_block(int rate);
int anlmdn_window(int rate);

// The whole hiss band's lag behind the low and harsh bands: one afftdn, one anlmdn, two adrc.
int hiss_band_latency(int rate);

}  // namespace tonquel
