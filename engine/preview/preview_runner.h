#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/app_context.h"
#include "bridge/outcome.h"
#include "bridge/records.h"

namespace tonquel {

struct PreviewSession;

// The previews of the song the page shows, made one after another in the background on a thread
// of their own, with ffmpeg at the lowest priority. They are written into the jobs directory and
// announced by the event "preview-ready" as each is done. One song's previews at a time.
class PreviewRunner {
 public:
  using Answer = std::function<void(Outcome<PreviewExcerpt>)>;

  // Each preview may keep this many cores busy.
  explicit PreviewRunner(unsigned cores);
  // Stops the previews and waits for them to end.
  ~PreviewRunner();
  PreviewRunner(const PreviewRunner&) = delete;
  PreviewRunner& operator=(const PreviewRunner&) = delete;

  // Previews of the file, the preset's first. Answers the excerpt once it is placed (or the
  // error: "invalid_preset", the inspection's, those of ffmpeg runs, "io_failed", "cancelled"
  // when stopped before), then sends "preview-ready" for each preview. Previews of another
  // file, or of this one as it was before a change, are replaced: stopped and their files
  // deleted before the answer. Those of the same file go on: the preset's preview moves to the
  // front of those still to be made, the answer comes at once and "preview-ready" is sent again
  // for each one written. Returns at once; the answer may come before it returns.
  void start(AppContext& app, const std::string& path, const std::string& preset, Answer answer);

  // Stops the previews, if any, and deletes their files. Never waits.
  void cancel();

  // The same, and waits until they have ended.
  void stop();

 private:
  const unsigned cores_;
  std::mutex mutex_;
  std::shared_ptr<PreviewSession> session_;  // guarded by mutex_
  // The latest session's thread, which joins the one before it; guarded by mutex_.
  std::shared_ptr<std::thread> thread_;
};

}  // namespace tonquel
