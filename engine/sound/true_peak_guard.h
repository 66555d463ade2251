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
// It is meant to follow a limiter of the samples: the few decibels it then takes off leave the
// true peak within 0.2 dB of the ceiling. Taking 8 dB off, it ends up to 0.6 dB above, because
// bringing the signal back to its rate smooths away part of what the limiter did.
std::string true_peak_guard(int sample_rate, double ceiling_dbtp);

}  // namespace tonquel
