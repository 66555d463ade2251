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

#include "base/error_text.h"
#include "base/utf8_path.h"
#include "engine/inspection/file_identity.h"
#include "engine/job/job_state.h"
#include "engine/job/jobs_directory.h"
#include "engine/job/output_names.h"
#include "engine/job/processing_job.h"
#include "engine/preview/preview_job.h"
#include "engine/preview/preview_slots.h"
#include "engine/sound/presets.h"
#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

using AnswerOutcome = Outcome<PreviewExcerpt>;

// Every preset's preview and the original's.
std::size_t preview_count() { return presets().size() + 1; }

}  // namespace

// The previews of one file. Their thread makes them; the runner reorders them, holds them for a
// job and ends them.
struct PreviewSession {
  PreviewSession(std::string song, std::optional<FileIdentity> song_identity)
      : path(std::move(song)), identity(song_identity), renders(preview_count()) {}

  // start() compares path and identity to tell whether a request is for the same, unchanged file.
  const std::string path;
  const std::optional<FileIdentity> identity;
  // The slot of the ffmpeg that inspects and scans the song, and the cancel flag that ends the
  // session.
  JobState ffmpeg;

  std::mutex mutex;
  // Those of the previews' ffmpeg runs; new ones for each run, since a hold ends those of the run
  // before for good. Replaced with mutex held, while no thread makes previews.
  PreviewSlots renders;
  std::optional<PreviewSource> source;       // once placed; guarded by mutex
  std::filesystem::path folder;              // where the previews go, once placed; guarded by mutex
  std::deque<std::string> pending;           // previews not begun; guarded by mutex
  std::vector<PreviewReady> written;         // guarded by mutex
  std::vector<std::filesystem::path> files;  // every preview begun; guarded by mutex
  bool running = false;                      // a thread is at it; guarded by mutex
  // Stopped for a job, with the previews written kept for the song's next request; guarded by
  // mutex.
  bool held = false;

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

  // Stops ffmpeg and the thread; the files go with the thread, or now when none is at it.
  void end() {
    cancel_processing(ffmpeg);
    std::lock_guard lock(mutex);
    renders.cancel();
    if (!running) delete_files();
  }

  // Stops the previews being made and keeps those written; false, having done nothing, while the
  // excerpt is not placed yet: then nothing would be kept.
  bool hold() {
    std::lock_guard lock(mutex);
    if (!source || cancelled()) return false;
    held = true;
    renders.cancel();
    return true;
  }

  // Noted as the thread's. A held session goes on: the previews not written are made, the
  // preset's first, then in their usual order. True for that.
  bool take_up(std::string_view preset) {
    std::lock_guard lock(mutex);
    running = true;
    if (!held) return false;
    held = false;
    renders = PreviewSlots(preview_count());
    pending.clear();
    for (auto& key : preview_order(preset)) {
      const auto same_key = [&key](const PreviewReady& ready) { return ready.preset == key; };
      if (std::none_of(written.begin(), written.end(), same_key)) pending.push_back(std::move(key));
    }
    return true;
  }

  // The next preview to make, noted as begun; nothing when all are or the session is ended or
  // held.
  std::optional<std::string> begin_next(std::uint64_t stamp_ms, std::filesystem::path& output) {
    std::lock_guard lock(mutex);
    if (cancelled() || held || pending.empty()) return std::nullopt;
    std::string key = std::move(pending.front());
    pending.pop_front();
    output = folder / preview_file_name(stamp_ms, key, preview_extension(key));
    files.push_back(output);
    return key;
  }

  // A preview that a hold stopped: its file goes, and the preview is made when the session goes
  // on.
  void forget(const std::filesystem::path& output) {
    std::lock_guard lock(mutex);
    std::erase(files, output);
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
  }
};

namespace {

AnswerOutcome cancelled() { return AnswerOutcome::failure(error_of(error_code::cancelled)); }

// Makes one preview of the session's into the file and announces it, unless the session ended
// meanwhile; one that a hold stopped is made again when the session goes on.
void make_preview(PreviewSession& session, EngineHost& app, const PreviewRunner::ReadySink& announce,
                  const PreviewSource& source, const std::string& key, const std::filesystem::path& output,
                  JobState& slot, unsigned cores) {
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
    std::unique_lock lock(session.mutex);
    if (session.held) {
      lock.unlock();
      return session.forget(output);
    }
    ready.error = written.error();
  }
  announce(ready);
}

// Inspects and scans the song and places the excerpt, the preset's preview first of those to
// make.
std::optional<AnswerOutcome> place_excerpt(PreviewSession& session, EngineHost& app, const std::string& preset) {
  auto source = prepare_preview(app, session.ffmpeg, session.path, {}, ProcessPriority::lowest);
  if (!source.ok()) return AnswerOutcome::failure(source.error());
  auto jobs = jobs_directory(app);
  if (!jobs.ok()) return AnswerOutcome::failure(jobs.error());
  std::lock_guard lock(session.mutex);
  session.source = std::move(source.value());
  session.folder = std::move(jobs.value());
  const auto order = preview_order(preset);
  session.pending.assign(order.begin(), order.end());
  return std::nullopt;
}

// Makes the session's previews, answering the request once the excerpt is placed; as many at
// once as the song lets the cores hold. A held session that goes on announces those it kept
// first.
void make_previews(PreviewSession& session, EngineHost& app, const std::string& preset,
                   const PreviewRunner::Answer& answer, const PreviewRunner::ReadySink& announce, bool resumed,
                   unsigned cores) {
  if (!resumed) {
    if (auto failed = place_excerpt(session, app, preset)) return answer(std::move(*failed));
  } else if (session.cancelled()) {
    return answer(cancelled());
  }
  std::unique_lock lock(session.mutex);
  const PreviewSource& source = *session.source;
  const std::vector<PreviewReady> kept = resumed ? session.written : std::vector<PreviewReady>{};
  lock.unlock();
  answer(AnswerOutcome::success(source.excerpt()));
  for (const auto& ready : kept) announce(ready);

  const std::uint64_t stamp = next_output_milliseconds();
  session.renders.run(side_by_side_previews(cores), [&]() -> std::optional<PreviewTask> {
    std::filesystem::path output;
    auto key = session.begin_next(stamp, output);
    if (!key) return std::nullopt;
    return [&, key = std::move(*key), output](JobState& slot) {
      make_preview(session, app, announce, source, key, output, slot, key == preset ? cores : cores_beside_others(cores));
    };
  });
}

// Makes the session's previews and deletes them again if the session was ended meanwhile.
void run_session(PreviewSession& session, EngineHost& app, const std::string& preset,
                 const PreviewRunner::Answer& answer, const PreviewRunner::ReadySink& announce, bool resumed,
                 unsigned cores) {
  bool answered = false;
  const PreviewRunner::Answer answer_once = [&](AnswerOutcome outcome) {
    answered = true;
    answer(std::move(outcome));
  };
  try {
    make_previews(session, app, preset, answer_once, announce, resumed, cores);
  } catch (const std::exception& failure) {
    if (!answered) answer(AnswerOutcome::failure(error_with_detail(error_code::io_failed, failure.what())));
  } catch (...) {
    if (!answered) answer(AnswerOutcome::failure(error_with_detail(error_code::io_failed, "unknown failure")));
  }
  std::lock_guard lock(session.mutex);
  session.running = false;
  if (session.cancelled()) session.delete_files();
}

}  // namespace

PreviewRunner::PreviewRunner(unsigned cores) : cores_(cores) {}

PreviewRunner::~PreviewRunner() {
  // stop() empties the slot first, so the thread then wakes to ending_ with nothing waiting and
  // returns.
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
    bool resumed = false;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return ending_ || waiting_; });
      if (!waiting_) return;
      request = std::exchange(waiting_, std::nullopt);
      making_ = true;
      // Taken up here, with mutex_ held, so that a hold or an end comes either before, when the
      // request is dropped, or after, when it finds the session at work.
      resumed = request->session->take_up(request->preset);
    }
    run_session(*request->session, *request->app, request->preset, request->answer, request->announce, resumed,
                cores_);
    {
      std::lock_guard lock(mutex_);
      making_ = false;
    }
    changed_.notify_all();
  }
}

std::optional<PreviewRunner::Request> PreviewRunner::end_latest() {
  // The ended session stays in session_; its cancel flag keeps start() from joining it.
  if (session_) session_->end();
  return std::exchange(waiting_, std::nullopt);
}

void PreviewRunner::start(EngineHost& app, const std::string& path, const std::string& preset, Answer answer,
                          ReadySink announce) {
  if (find_preset(preset) == nullptr) return answer(AnswerOutcome::failure(error_of(error_code::invalid_preset)));
  const std::optional<FileIdentity> identity = file_identity(path);
  std::unique_lock lock(mutex_);
  bool held = false;
  if (session_ && identity && session_->path == path && session_->identity == identity && !session_->cancelled()) {
    std::unique_lock session_lock(session_->mutex);
    held = session_->held;
    if (session_->source && !held) {
      auto& pending = session_->pending;
      if (auto found = std::find(pending.begin(), pending.end(), preset); found != pending.end()) {
        pending.erase(found);
        pending.push_front(preset);
      }
      const PreviewExcerpt excerpt = session_->source->excerpt();
      const std::vector<PreviewReady> written = session_->written;
      session_lock.unlock();
      lock.unlock();
      answer(AnswerOutcome::success(excerpt));
      for (const auto& ready : written) announce(ready);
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
  // The song held for a job goes on with the previews it kept; any other replaces it.
  std::optional<Request> superseded = held ? std::exchange(waiting_, std::nullopt) : end_latest();
  if (!held) session_ = std::make_shared<PreviewSession>(path, identity);
  waiting_ = Request{
      .session = session_, .app = &app, .preset = preset, .answer = std::move(answer), .announce = std::move(announce)};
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

void PreviewRunner::hold() {
  std::unique_lock lock(mutex_);
  std::optional<Request> dropped = std::exchange(waiting_, std::nullopt);
  if (session_ && !session_->hold()) session_->end();
  changed_.wait(lock, [this] { return !making_; });
  lock.unlock();
  if (dropped) dropped->answer(cancelled());
}

void PreviewRunner::stop() {
  std::unique_lock lock(mutex_);
  std::optional<Request> dropped = end_latest();
  // The wait releases mutex_, which the thread needs to clear making_. An answer running on that
  // thread must not call stop(), as it would wait for itself.
  changed_.wait(lock, [this] { return !making_; });
  lock.unlock();
  if (dropped) dropped->answer(cancelled());
}

}  // namespace tonquel
