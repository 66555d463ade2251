#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bridge/job_state.h"

namespace tonquel {

// The previews of a song made side by side, each in a slot that holds its own ffmpeg, and ended
// all together. One preview's stages keep about three cores busy, so each slot takes four: a
// machine with fewer makes its previews one after another, as with a single slot.
class PreviewSlots {
 public:
  explicit PreviewSlots(unsigned cores);

  // How many previews run at once.
  unsigned size() const { return static_cast<unsigned>(slots_.size()); }

  // Runs `work` once per slot, each on a thread of its own but the first, which runs on the
  // calling thread, and returns when all have returned. Each slot's work takes previews until
  // none are left. Where no further thread can be made, fewer slots run. The first exception
  // that any work throws is thrown again once all have returned.
  void run(const std::function<void(JobState&)>& work);

  // Ends every running preview's ffmpeg; a preview that begins after it does not start one.
  void cancel();

 private:
  std::vector<std::unique_ptr<JobState>> slots_;
};

}  // namespace tonquel
