#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/outcome.h"
#include "base/engine_host.h"
#include "engine/preview/preview_records.h"

namespace tonquel {

struct PreviewSession;

// The previews of the song the page shows, made in the background by one thread of the
// runner's, with ffmpeg at the lowest priority: one after another, or where cores are plenty
// several side by side (PreviewSlots). They are written into the jobs directory and announced
// to the request's ReadySink as each is done. One song's previews at a time.
class PreviewRunner {
 public:
  using Answer = std::function<void(Outcome<PreviewExcerpt>)>;
  // Told of each preview written or failed, from the runner's threads.
  using ReadySink = std::function<void(const PreviewReady&)>;

  // The previews together may keep this many cores busy.
  explicit PreviewRunner(unsigned cores);
  // Stops the previews, waits for them to end and ends the thread.
  ~PreviewRunner();
  PreviewRunner(const PreviewRunner&) = delete;
  PreviewRunner& operator=(const PreviewRunner&) = delete;

  // Previews of the file, the preset's first. Answers the excerpt once it is placed (or the
  // error: "invalid_preset", the inspection's, those of ffmpeg runs, "io_failed", "cancelled"
  // when stopped before), then announces each preview. Previews of another
  // file, or of this one as it was before a change, are replaced: stopped and their files
  // deleted before the answer; a request that had not begun yet answers "cancelled" at once,
  // having started nothing. Those of the same file go on: the preset's preview moves to the
  // front of those still to be made, the answer comes at once and each one written is announced
  // again. Those held for a job go on likewise, answered by the thread: those
  // written are announced again and the rest made, the preset's first. Returns at once; the
  // answer may come before it returns.
  void start(EngineHost& app, const std::string& path, const std::string& preset, Answer answer, ReadySink announce);

  // For a job: stops the previews being made and waits until they have stopped, keeping those
  // written for the same song's next request; those it stopped lose their files and are made
  // then. Previews whose excerpt is not placed yet end as with stop; a request that had not
  // begun answers "cancelled".
  void hold();

  // Stops the previews, held ones too, if any, and deletes their files. Never waits.
  void cancel();

  // The same, and waits until they have ended.
  void stop();

 private:
  // A song's previews waiting for the thread, and whom to answer.
  struct Request {
    std::shared_ptr<PreviewSession> session;
    EngineHost* app;
    std::string preset;
    Answer answer;
    ReadySink announce;
  };

  // The thread: makes the latest request's previews, one request after another.
  void work();
  // Ends the latest session and takes the request that waits, if any; with mutex_ held.
  std::optional<Request> end_latest();

  const unsigned cores_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<PreviewSession> session_;  // the latest; guarded by mutex_
  std::optional<Request> waiting_;           // guarded by mutex_
  bool making_ = false;                      // the thread is at a request; guarded by mutex_
  bool ending_ = false;                      // guarded by mutex_
  std::thread worker_;                       // started with the first request
};

}  // namespace tonquel
