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

  // Makes previews until none are left: `make_one` makes the next one with the slot's ffmpeg and
  // answers false when there was none. The first is made alone, since the one the user waits for
  // comes out soonest with every core; the rest side by side, each slot on a thread of its own
  // but the first, which runs on the calling thread. Returns when all slots are done. Where no
  // further thread can be made, fewer slots run. The first exception that `make_one` throws is
  // thrown again once all slots have returned.
  void run(const std::function<bool(JobState&)>& make_one);

  // Ends every running preview's ffmpeg; a preview that begins after it does not start one.
  void cancel();

 private:
  std::vector<std::unique_ptr<JobState>> slots_;
};

}  // namespace tonquel
