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
#include "engine/preview/preview_slots.h"
#include "engine/inspection/file_identity.h"
#include "engine/job/processing_job.h"
#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

using AnswerOutcome = Outcome<PreviewExcerpt>;

constexpr std::string_view kReadyEvent = "preview-ready";

}  // namespace

// The previews of one file. Their thread makes them; the runner reorders them and ends them.
struct PreviewSession {
  PreviewSession(std::string song, std::optional<FileIdentity> song_identity)
      : path(std::move(song)), identity(song_identity), renders(presets().size() + 1) {}

  const std::string path;
  const std::optional<FileIdentity> identity;
  // The slot of the ffmpeg that inspects and scans the song, and the cancel flag that ends the
  // session.
  JobState ffmpeg;
  // Those of the previews' ffmpeg runs.
  PreviewSlots renders;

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
    renders.cancel();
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
    output = jobs / preview_file_name(stamp_ms, key, preview_extension(key));
    files.push_back(output);
    return key;
  }
};

namespace {

// Makes one preview of the session's into the file and announces it, unless the session ended
// meanwhile.
void make_preview(PreviewSession& session, AppContext& app, const PreviewSource& source, const std::string& key,
                const std::filesystem::path& output, JobState& slot, unsigned cores) {
  auto written = render_preview(app, slot, source, key, output, cores, ProcessPriority::lowest);
  if (session.cancelled()) return;
  PreviewReady ready{.preset = key, .path = {}, .error = {}, .loudness = {}, .spectrum = {}};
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

// Makes the session's previews, answering the request once the excerpt is placed; as many at
// once as the song lets the cores hold.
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
  session.renders.run(previews_side_by_side(source.value(), cores), [&]() -> std::optional<PreviewTask> {
    std::filesystem::path output;
    auto key = session.begin_next(jobs.value(), stamp, output);
    if (!key) return std::nullopt;
    return [&, key = std::move(*key), output](JobState& slot) {
      make_preview(session, app, source.value(), key, output, slot, cores);
    };
  });
}

// Makes the session's previews and deletes them again if the session was ended meanwhile.
void run_session(PreviewSession& session, AppContext& app, const std::string& preset,
                 const PreviewRunner::Answer& answer, unsigned cores) {
  bool answered = false;
  const PreviewRunner::Answer answer_once = [&](AnswerOutcome outcome) {
    answered = true;
    answer(std::move(outcome));
  };
  try {
    make_previews(session, app, preset, answer_once, cores);
  } catch (const std::exception& failure) {
    if (!answered) answer(AnswerOutcome::failure(error_with_detail(error_code::io_failed, failure.what())));
  } catch (...) {
    if (!answered) answer(AnswerOutcome::failure(error_with_detail(error_code::io_failed, "unknown failure")));
  }
  std::lock_guard lock(session.mutex);
  session.ended = true;
  if (session.cancelled()) session.delete_files();
}

AnswerOutcome cancelled() { return AnswerOutcome::failure(error_code_text(error_code::cancelled)); }

}  // namespace

PreviewRunner::PreviewRunner(unsigned cores) : cores_(cores) {}

PreviewRunner::~PreviewRunner() {
  stop();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void PreviewRunner::work() {
  for (;;) {
    std::optional<Request> request;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return ending_ || waiting_; });
      if (!waiting_) return;
      request = std::exchange(waiting_, std::nullopt);
      making_ = true;
    }
    run_session(*request->session, *request->app, request->preset, request->answer, cores_);
    {
      std::lock_guard lock(mutex_);
      making_ = false;
    }
    changed_.notify_all();
  }
}

std::optional<PreviewRunner::Request> PreviewRunner::end_latest() {
  if (session_) session_->end();
  return std::exchange(waiting_, std::nullopt);
}

void PreviewRunner::start(AppContext& app, const std::string& path, const std::string& preset, Answer answer) {
  if (find_preset(preset) == nullptr) return answer(AnswerOutcome::failure(error_code_text(error_code::invalid_preset)));
  const std::optional<FileIdentity> identity = file_identity(path);
  std::unique_lock lock(mutex_);
  if (session_ && identity && session_->path == path && session_->identity == identity && !session_->cancelled()) {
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
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread(&PreviewRunner::work, this);
    } catch (const std::exception& failure) {
      // No thread for the previews: the runner stays as it was, and the request learns why.
      lock.unlock();
      return answer(AnswerOutcome::failure(error_with_detail(error_code::io_failed, failure.what())));
    }
  }
  std::optional<Request> superseded = end_latest();
  session_ = std::make_shared<PreviewSession>(path, identity);
  waiting_ = Request{.session = session_, .app = &app, .preset = preset, .answer = std::move(answer)};
  lock.unlock();
  changed_.notify_all();
  if (superseded) superseded->answer(cancelled());
}

void PreviewRunner::cancel() {
  std::unique_lock lock(mutex_);
  std::optional<Request> dropped = end_latest();
  lock.unlock();
  if (dropped) dropped->answer(cancelled());
}

void PreviewRunner::stop() {
  std::unique_lock lock(mutex_);
  std::optional<Request> dropped = end_latest();
  changed_.wait(lock, [this] { return !making_; });
  lock.unlock();
  if (dropped) dropped->answer(cancelled());
}

}  // namespace tonquel
