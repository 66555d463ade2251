#include "engine/preview/preview_runner.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/error_text.h"
#include "bridge/job_state.h"
#include "bridge/utf8_path.h"
#include "engine/job/jobs_directory.h"
#include "engine/job/output_names.h"
#include "engine/sound/presets.h"
#include "engine/preview/preview_job.h"
#include "engine/job/processing_job.h"
#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

using AnswerOutcome = Outcome<PreviewExcerpt>;

constexpr std::string_view kReadyEvent = "preview-ready";

// What tells a file's contents apart cheaply: its size and when it last changed.
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type changed;

  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file = path_from_utf8(path);
  FileStamp stamp{.size = std::filesystem::file_size(file, error), .changed = {}};
  if (error) return std::nullopt;
  stamp.changed = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  return stamp;
}

}  // namespace

// The previews of one file. Their thread makes them; the runner reorders them and ends them.
struct PreviewSession {
  PreviewSession(std::string song, std::optional<FileStamp> song_stamp)
      : path(std::move(song)), stamp(song_stamp) {}

  const std::string path;
  const std::optional<FileStamp> stamp;
  // The slot of the running ffmpeg, and the cancel flag that ends the session.
  JobState ffmpeg;

  std::mutex mutex;
  std::optional<PreviewExcerpt> excerpt;     // once placed; guarded by mutex
  std::deque<std::string> pending;           // previews not begun; guarded by mutex
  std::vector<PreviewReady> written;         // guarded by mutex
  std::vector<std::filesystem::path> files;  // every preview begun; guarded by mutex
  bool ended = false;                        // its thread is done; guarded by mutex

  bool cancelled() const { return ffmpeg.cancelled.load(); }

  // With mutex held.
  void delete_files() {
    for (const auto& file : files) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
    files.clear();
    written.clear();
  }

  // Stops ffmpeg and the thread; the files go with the thread, or now when it is done.
  void end() {
    cancel_processing(ffmpeg);
    std::lock_guard lock(mutex);
    if (ended) delete_files();
  }

  // The next preview to make, noted as begun; nothing when all are or the session is ended.
  std::optional<std::string> begin_next(const std::filesystem::path& jobs, std::uint64_t stamp_ms,
                                        std::filesystem::path& output) {
    std::lock_guard lock(mutex);
    if (cancelled() || pending.empty()) return std::nullopt;
    std::string key = std::move(pending.front());
    pending.pop_front();
    output = jobs / preview_file_name(stamp_ms, key);
    files.push_back(output);
    return key;
  }
};

namespace {

// Makes the session's previews, answering the request once the excerpt is placed.
void make_previews(PreviewSession& session, AppContext& app, const std::string& preset,
                   const PreviewRunner::Answer& answer, unsigned cores) {
  auto source = prepare_preview(app, session.ffmpeg, session.path, {}, ProcessPriority::lowest);
  if (!source.ok()) return answer(AnswerOutcome::failure(source.error()));
  auto jobs = jobs_directory(app);
  if (!jobs.ok()) return answer(AnswerOutcome::failure(jobs.error()));
  const PreviewExcerpt excerpt = source.value().excerpt();
  {
    std::lock_guard lock(session.mutex);
    session.excerpt = excerpt;
    const auto order = preview_order(preset);
    session.pending.assign(order.begin(), order.end());
  }
  answer(AnswerOutcome::success(excerpt));

  const std::uint64_t stamp = next_output_milliseconds();
  std::filesystem::path output;
  while (auto key = session.begin_next(jobs.value(), stamp, output)) {
    auto written = render_preview(app, session.ffmpeg, source.value(), *key, output, cores, ProcessPriority::lowest);
    if (session.cancelled()) return;
    PreviewReady ready{.preset = *key, .path = {}, .error = {}, .loudness = {}, .spectrum = {}};
    if (written.ok()) {
      app.grant_file_access(output);
      ready.path = to_valid_utf8(utf8_from_path(output));
      ready.loudness = written.value().loudness;
      ready.spectrum = written.value().spectrum;
      std::lock_guard lock(session.mutex);
      session.written.push_back(ready);
    } else {
      ready.error = written.error();
    }
    app.emit_event(kReadyEvent, to_json(ready));
  }
}

// The session's thread: waits for the session before it to have ended, makes the previews,
// and deletes them again if the session was ended meanwhile.
void run_session(std::shared_ptr<PreviewSession> session, std::shared_ptr<std::thread> previous, AppContext& app,
                 std::string preset, PreviewRunner::Answer answer, unsigned cores) {
  if (previous) previous->join();
  bool answered = false;
  const PreviewRunner::Answer answer_once = [&](AnswerOutcome outcome) {
    answered = true;
    answer(std::move(outcome));
  };
  try {
    make_previews(*session, app, preset, answer_once, cores);
  } catch (const std::exception& failure) {
    if (!answered) answer(AnswerOutcome::failure(error_with_detail(error_code::io_failed, failure.what())));
  } catch (...) {
    if (!answered) answer(AnswerOutcome::failure(error_with_detail(error_code::io_failed, "unknown failure")));
  }
  std::lock_guard lock(session->mutex);
  session->ended = true;
  if (session->cancelled()) session->delete_files();
}

}  // namespace

PreviewRunner::PreviewRunner(unsigned cores) : cores_(cores) {}

PreviewRunner::~PreviewRunner() { stop(); }

void PreviewRunner::start(AppContext& app, const std::string& path, const std::string& preset, Answer answer) {
  if (find_preset(preset) == nullptr) return answer(AnswerOutcome::failure(error_code_text(error_code::invalid_preset)));
  const std::optional<FileStamp> stamp = stamp_of(path);
  std::unique_lock lock(mutex_);
  if (session_ && stamp && session_->path == path && session_->stamp == stamp && !session_->cancelled()) {
    std::unique_lock session_lock(session_->mutex);
    if (session_->excerpt) {
      auto& pending = session_->pending;
      if (auto found = std::find(pending.begin(), pending.end(), preset); found != pending.end()) {
        pending.erase(found);
        pending.push_front(preset);
      }
      const PreviewExcerpt excerpt = *session_->excerpt;
      const std::vector<PreviewReady> written = session_->written;
      session_lock.unlock();
      lock.unlock();
      answer(AnswerOutcome::success(excerpt));
      for (const auto& ready : written) app.emit_event(kReadyEvent, to_json(ready));
      return;
    }
  }
  if (session_) session_->end();
  auto session = std::make_shared<PreviewSession>(path, stamp);
  try {
    thread_ = std::make_shared<std::thread>(run_session, session, thread_, std::ref(app), preset, answer, cores_);
  } catch (const std::exception& failure) {
    // No thread for the previews: the runner stays as it was, and the request learns why.
    lock.unlock();
    return answer(AnswerOutcome::failure(error_with_detail(error_code::io_failed, failure.what())));
  }
  session_ = std::move(session);
}

void PreviewRunner::cancel() {
  std::lock_guard lock(mutex_);
  if (session_) session_->end();
}

void PreviewRunner::stop() {
  std::shared_ptr<std::thread> last;
  {
    std::lock_guard lock(mutex_);
    if (session_) session_->end();
    last = std::exchange(thread_, nullptr);
  }
  if (last) last->join();
}

}  // namespace tonquel
