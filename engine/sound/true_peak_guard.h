#pragma once

#include <string>

namespace tonquel {

// The filters that keep a signal's true peak at the ceiling (in dBTP) at this rate: the signal
// is oversampled four times, as a true-peak meter does, limited there, and brought back to its
// rate. The limiter looks ahead and takes its own delay back, and the resampling keeps the
// timing, so the output lines up with the input sample for sample and has its length. A signal
// that stays below the ceiling passes unchanged but for the resampling, which touches only the
// top few per cent of the band.
//
// It is meant to follow a limiter of the samples: the decibels it then takes off leave the true
// peak within 0.02 dB of the ceiling at 22.05 kHz and up, on loud masters as on a test signal.
// Bringing the signal back to its rate smooths away part of what the limiter did, which shows
// at low rates: at 8 kHz a song cut off loud ends up to 0.2 dB above in its last milliseconds.
// A second pass of the same filters takes that 0.02 dB to 0.005 and leaves the 8 kHz ending as
// it is, so the stage limits once.
std::string true_peak_guard(int sample_rate, double ceiling_dbtp);

}  // namespace tonquel
