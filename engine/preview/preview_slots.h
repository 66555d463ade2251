#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/job/job_state.h"

namespace tonquel {

// The work of one preview, with the slot's ffmpeg.
using PreviewTask = std::function<void(JobState&)>;

// The previews of a song made side by side, each in a slot that holds its own ffmpeg, and ended
// all together.
class PreviewSlots {
 public:
  // Slots for at most this many previews at once.
  explicit PreviewSlots(std::size_t previews);

  // Makes previews until `next` answers none is left; `next` is called by one slot at a time.
  // The first two are made together: the one the user waits for, which comes out soonest with
  // every core, and beside it the original, a mere decode, so that the user can switch between
  // them as soon as the first is there. The rest then run side by side, as many at once as
  // `side_by_side` says (at least one), each slot on a thread of its own but the first, which
  // runs on the calling thread. Returns when all slots are done. Where no further thread can be
  // made, fewer slots run. The first exception that a task throws is thrown again once all
  // slots have returned.
  void run(std::size_t side_by_side, const std::function<std::optional<PreviewTask>()>& next);

  // Ends every running preview's ffmpeg; a preview that begins after it does not start one.
  void cancel();

 private:
  std::vector<std::unique_ptr<JobState>> slots_;
};

// How many previews of a song may run side by side on this many cores. Each runs its graph from
// the song's start, and one keeps about three cores busy, its hiss band's denoisers on two.
std::size_t side_by_side_previews(unsigned cores);
// The cores each of the previews made side by side spreads its graph over: a share of them, as
// a job does that runs beside others. The chosen preset's preview, made first, has them all.
unsigned cores_beside_others(unsigned cores);

}  // namespace tonquel
