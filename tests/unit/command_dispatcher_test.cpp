/*
 * Sends named commands with JSON arguments through the real dispatcher and command table, while
 * the engine behind them is replaced by lambdas that record their calls. Most tests use the
 * fixture's call, which waits for the answer and counts how many arrive; tests that need their own
 * callback, to look at the thread or the moment of the answer, dispatch directly. The job state,
 * worker pool and recorder last for a whole test, so what one call leaves behind is seen by the
 * next.
 */
#include "bridge/command_dispatcher.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_text.h"
#include "fake_app_context.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

using nlohmann::json;

// Engine operations that record how they were called; each test replaces what it needs.
struct RecordingEngine {
  // Atomic because operations may run on a worker while the test reads from its own thread.
  // Releasing a job, cancelling a preview and holding previews do not add to this count.
  std::atomic<int> engine_calls{0};
  std::atomic<bool> released{false};
  // Not locked: the tests read it only after the answer has arrived, and the operation writes it
  // before it returns.
  std::thread::id worker_thread;
  std::mutex log_mutex;
  std::vector<std::string> log;  // the preview operations and jobs, in the order they ran

  // Locked because jobs and previews can note entries from different threads.
  void note(std::string entry) {
    std::lock_guard lock(log_mutex);
    log.push_back(std::move(entry));
  }

  // The lambdas point back to this recorder, so it has to outlive every copy of the operations.
  // Each call returns a new set, but all sets write to the same counters and log.
  EngineOperations operations() {
    EngineOperations engine;
    engine.inspect_file = [this](AppContext&, const std::string& path) {
      ++engine_calls;
      worker_thread = std::this_thread::get_id();
      FileInfo info;
      info.path = path;
      info.name = "song.mp3";
      info.extension = "mp3";
      info.sizeBytes = 1234;
      return Outcome<FileInfo>::success(info);
    };
    // exchange sets the flag and returns its old value in one step, so of two callers only one can
    // win. An idle job gives false and is accepted; a busy one gives true, is refused and stays
    // busy.
    engine.try_accept_job = [this](JobState& job) {
      ++engine_calls;
      return !job.busy.exchange(true);
    };
    engine.run_job = [this](AppContext&, JobState&, const std::string&, const std::string&) {
      ++engine_calls;
      note("run_job");
      return Outcome<ProcessResult>::success({"/cache/jobs/output-1.mp3", "song (balanced).mp3", 99});
    };
    // Kept apart from busy, since busy alone cannot tell a job that was released from one that was
    // never accepted.
    engine.release_job = [this](JobState& job) {
      released = true;
      job.busy = false;
    };
    engine.cancel_processing = [this](JobState& job) {
      ++engine_calls;
      worker_thread = std::this_thread::get_id();
      job.cancelled = true;
    };
    engine.check_save_source = [this](const AppContext&, const std::string&) {
      ++engine_calls;
      return Outcome<NoValue>::success({});
    };
    engine.copy_output = [this](const AppContext&, const std::string&, const std::string&) {
      ++engine_calls;
      return Outcome<NoValue>::success({});
    };
    // Answers before it returns, on whichever thread called it.
    engine.start_preview = [this](AppContext&, const std::string& path, const std::string& preset,
                                  std::function<void(Outcome<PreviewExcerpt>)> answer) {
      ++engine_calls;
      note("start_preview " + path + " " + preset);
      answer(Outcome<PreviewExcerpt>::success({.start = 61.5, .seconds = 20}));
    };
    engine.cancel_preview = [this] { note("cancel_preview"); };
    engine.hold_previews = [this] { note("hold_previews"); };
    return engine;
  }
};

// The dispatcher's commands in a table of their own, registered as the program registers them.
struct DispatcherTable {
  // The engine is taken by value, so a test may go on changing its own copy without affecting this
  // table. The app, job and workers are shared with the fixture.
  DispatcherTable(EngineOperations engine, AppContext& app, JobState& job, WorkerPool& workers)
      : dispatcher(std::move(engine), app, job), table(workers) {
    dispatcher.register_commands(table);
  }

  void dispatch(std::string_view command, const json& arguments, AnswerSink answer) {
    table.call(AskedAs::command, command, arguments, std::move(answer));
  }

  // Declared before the table, so it is built first and destroyed last; the table holds commands
  // that this object registered.
  CommandDispatcher dispatcher;
  CommandTable table;
};

class CommandDispatcherTest : public testing::Test {
 protected:
  // Dispatches one call and waits for its one answer.
  CommandAnswer call(const EngineOperations& engine, std::string_view command, const json& arguments) {
    // A new table for each call, but the same job state and workers: a job left busy by one call
    // makes the next one busy too.
    DispatcherTable dispatcher(engine, app_, job_, workers_);
    std::promise<CommandAnswer> answered;
    auto answer = answered.get_future();
    // Setting a promise twice throws, so only the first answer goes into it and later ones are
    // merely counted.
    std::atomic<int> answers{0};
    dispatcher.dispatch(command, arguments, [&](CommandAnswer value) {
      if (++answers == 1) answered.set_value(std::move(value));
    });
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto result = answer.get();
    // Gives a wrong second answer 20 ms to arrive while the locals captured by the callback still
    // exist.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(answers, 1) << "every call is answered exactly once";
    return result;
  }

  FakeAppContext app_;
  JobState job_;
  WorkerPool workers_{2};
  RecordingEngine recording_;
};

TEST_F(CommandDispatcherTest, RefusesMissingOrNonStringArgumentsBeforeTheEngineRuns) {
  struct Case {
    std::string command;
    json arguments;
    std::string refusal;
  };
  // A null or a number counts as present but of the wrong type, while an array in place of the
  // object counts as a missing argument. Empty arguments are written json::object() because plain
  // braces would make a null.
  const std::vector<Case> cases = {
      {"inspect_file", json::object(), R"(invalid args for command inspect_file: missing string argument "path")"},
      {"inspect_file", {{"path", 42}}, R"(invalid args for command inspect_file: argument "path" is not a string)"},
      {"inspect_file", {{"path", nullptr}}, R"(invalid args for command inspect_file: argument "path" is not a string)"},
      {"inspect_file", json::array({"/a.mp3"}), R"(invalid args for command inspect_file: missing string argument "path")"},
      {"process_file", {{"path", "/a.mp3"}}, R"(invalid args for command process_file: missing string argument "preset")"},
      {"process_file", {{"preset", "gentle"}, {"path", true}},
       R"(invalid args for command process_file: argument "path" is not a string)"},
      {"save_output", {{"source", "/s.mp3"}, {"destination", json::array()}},
       R"(invalid args for command save_output: argument "destination" is not a string)"},
      {"save_output", {{"destination", "/d.mp3"}}, R"(invalid args for command save_output: missing string argument "source")"},
      {"preview_file", {{"path", "/a.mp3"}}, R"(invalid args for command preview_file: missing string argument "preset")"},
      {"delete_everything", json::object(), "unknown command delete_everything"},
  };
  const auto engine = recording_.operations();
  for (const auto& c : cases) {
    auto answer = call(engine, c.command, c.arguments);
    ASSERT_FALSE(answer.ok()) << c.command << " " << c.arguments;
    EXPECT_EQ(answer.error(), c.refusal);
  }
  // Zero also shows that process_file checks its arguments before it tries to accept the job,
  // since try_accept_job is counted as well.
  EXPECT_EQ(recording_.engine_calls, 0);
  EXPECT_FALSE(job_.busy);
}

// Every command of the table, today's and any added later, refuses each of its string
// arguments missing or of another type with the page's texts, before the engine runs.
TEST_F(CommandDispatcherTest, EveryCommandOfTheTableRefusesEachArgumentMissingOrNotAString) {
  DispatcherTable commands(recording_.operations(), app_, job_, workers_);
  std::vector<std::string> names;
  for (const auto& entry : commands.table.entries()) {
    names.push_back(entry.name);
    EXPECT_EQ(entry.asked_as, AskedAs::command) << entry.name;
    // Starts from a complete set of string arguments and spoils one at a time, so the refusal can
    // only be about that one. For inspect_file the two calls carry {} and {"path":42}.
    json fitting = json::object();
    for (const auto& argument : entry.arguments) fitting[argument.name] = "/a.mp3";
    for (const auto& argument : entry.arguments) {
      const std::string prefix = "invalid args for command " + entry.name + ": ";
      json missing = fitting;
      missing.erase(argument.name);
      json mistyped = fitting;
      mistyped[argument.name] = 42;
      EXPECT_EQ(call(recording_.operations(), entry.name, missing).error(),
                prefix + "missing string argument \"" + argument.name + "\"");
      EXPECT_EQ(call(recording_.operations(), entry.name, mistyped).error(),
                prefix + "argument \"" + argument.name + "\" is not a string");
    }
  }
  // The list and its order are fixed here, so a new command has to be added to it. Commands
  // without arguments, such as cancel_preview, appear in the list but are never called by the
  // loop.
  EXPECT_EQ(names, (std::vector<std::string>{"inspect_file", "process_file", "save_output", "cancel_processing",
                                             "preview_file", "cancel_preview"}));
  EXPECT_EQ(recording_.engine_calls, 0);
  EXPECT_FALSE(job_.busy);
}

TEST_F(CommandDispatcherTest, InspectFileAnswersTheRecordFromAWorkerThread) {
  auto answer = call(recording_.operations(), "inspect_file", {{"path", "/music/song.mp3"}});

  ASSERT_TRUE(answer.ok()) << answer.error();
  // Compared as text to fix the order of the keys as well. The recorder fills only the first four
  // fields; the rest show the defaults, 0.0 and empty strings.
  EXPECT_EQ(answer.value().dump(),
            R"({"path":"/music/song.mp3","name":"song.mp3","extension":"mp3","sizeBytes":1234,)"
            R"("durationSeconds":0.0,"codec":"","sampleRate":"","channels":"","bitRate":""})");
  EXPECT_NE(recording_.worker_thread, std::this_thread::get_id());
}

TEST_F(CommandDispatcherTest, EngineErrorTextsPassUnchanged) {
  auto engine = recording_.operations();
  engine.inspect_file = [](AppContext&, const std::string&) { return Outcome<FileInfo>::failure(error_of(error_code::not_found)); };
  // A failed check ends save_output, so its text becomes the answer of the whole command. The
  // detail follows the code after a newline.
  engine.check_save_source = [](const AppContext&, const std::string&) {
    return Outcome<NoValue>::failure(error_with_detail(error_code::io_failed, "Permission denied (os error 13)"));
  };
  // The detail ends in a newline to show that nothing is trimmed on the way to the answer.
  engine.run_job = [](AppContext&, JobState&, const std::string&, const std::string&) {
    return Outcome<ProcessResult>::failure(error_with_detail(error_code::ffmpeg_failed, "line one\nline two\n"));
  };

  EXPECT_EQ(call(engine, "inspect_file", {{"path", "/x.mp3"}}).error(), "not_found");
  EXPECT_EQ(call(engine, "save_output", {{"source", "/a"}, {"destination", "/b"}}).error(),
            "io_failed\nPermission denied (os error 13)");
  EXPECT_EQ(call(engine, "process_file", {{"path", "/x.mp3"}, {"preset", "deep"}}).error(),
            "ffmpeg_failed\nline one\nline two\n");
}

TEST_F(CommandDispatcherTest, AWorkerThatThrowsAnswersTheCommandsFailureCode) {
  auto engine = recording_.operations();
  // The return type has to be written out: a body that only throws would be deduced as void and
  // would not fit the operation.
  engine.inspect_file = [](AppContext&, const std::string&) -> Outcome<FileInfo> {
    throw std::runtime_error("worker broke");
  };
  engine.run_job = [](AppContext&, JobState&, const std::string&, const std::string&) -> Outcome<ProcessResult> {
    throw std::bad_alloc();
  };
  // The recorder's source check still succeeds, so the command gets as far as the copy. Its
  // failure code is save_failed, where the other two commands use io_failed.
  engine.copy_output = [](const AppContext&, const std::string&, const std::string&) -> Outcome<NoValue> {
    throw std::runtime_error("disk vanished");
  };

  EXPECT_EQ(call(engine, "inspect_file", {{"path", "/x.mp3"}}).error(), "io_failed\nworker broke");
  EXPECT_EQ(call(engine, "process_file", {{"path", "/x.mp3"}, {"preset", "deep"}}).error(),
            "io_failed\nstd::bad_alloc");
  EXPECT_TRUE(recording_.released) << "a job whose worker failed is handed back";
  EXPECT_FALSE(job_.busy);
  EXPECT_EQ(call(engine, "save_output", {{"source", "/a"}, {"destination", "/b"}}).error(),
            "save_failed\ndisk vanished");
}

// Commands that run at once are guarded too: a throw becomes the failure's answer instead of
// escaping into the webview's callback, and an answer already given is not given again.
TEST_F(CommandDispatcherTest, ACommandThatThrowsAtOnceIsAnsweredExactlyOnce) {
  auto engine = recording_.operations();
  engine.cancel_preview = [] { throw std::runtime_error("stuck"); };
  // Answers first and throws afterwards. If the guard answered again, the count in call would
  // reach 2 and fail the test.
  engine.start_preview = [](AppContext&, const std::string&, const std::string&,
                            std::function<void(Outcome<PreviewExcerpt>)> answer) {
    answer(Outcome<PreviewExcerpt>::success({.start = 0, .seconds = 20}));
    throw std::runtime_error("after the answer");
  };

  EXPECT_EQ(call(engine, "cancel_preview", json::object()).error(), "io_failed\nstuck");
  auto previewed = call(engine, "preview_file", {{"path", "/x.mp3"}, {"preset", "deep"}});
  ASSERT_TRUE(previewed.ok()) << previewed.error();
  EXPECT_EQ(previewed.value().dump(), R"({"start":0.0,"seconds":20.0})");
}

// The order matters to a caller that starts the next job as soon as it has the answer: with the
// job still held, that call would be refused as busy.
TEST_F(CommandDispatcherTest, ProcessFileReleasesTheJobBeforeItAnswers) {
  auto engine = recording_.operations();
  bool released_when_answered = false;
  DispatcherTable dispatcher(engine, app_, job_, workers_);
  std::promise<CommandAnswer> answered;
  // The flag is sampled inside the callback, at the moment of the answer; read after the wait, it
  // could have been set later. It is written before set_value, so the waiting thread sees it.
  dispatcher.dispatch("process_file", {{"path", "/x.mp3"}, {"preset", "gentle"}}, [&](CommandAnswer answer) {
    released_when_answered = recording_.released;
    answered.set_value(std::move(answer));
  });
  auto answer = answered.get_future().get();

  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value().dump(),
            R"({"outputPath":"/cache/jobs/output-1.mp3","suggestedName":"song (balanced).mp3","sizeBytes":99,)"
            R"("loudness":null,"spectrum":null})");
  EXPECT_TRUE(released_when_answered);
  EXPECT_FALSE(job_.busy);
}

TEST_F(CommandDispatcherTest, ASecondJobIsBusyAtOnceWithoutStartingWork) {
  // Stands for a job already running. Accepting then fails, and the command has to answer "busy"
  // without queuing work.
  job_.busy = true;
  auto engine = recording_.operations();
  std::atomic<int> runs{0};
  engine.run_job = [&](AppContext&, JobState&, const std::string&, const std::string&) {
    ++runs;
    return Outcome<ProcessResult>::failure(error_of(error_code::cancelled));
  };
  DispatcherTable dispatcher(engine, app_, job_, workers_);
  // A plain optional is enough, because the callback is expected to run on this thread before
  // dispatch returns. An answer from a worker would usually leave it empty at the check below.
  std::optional<CommandAnswer> answer;
  dispatcher.dispatch("process_file", {{"path", "/x.mp3"}, {"preset", "gentle"}},
                      [&](CommandAnswer value) { answer = std::move(value); });

  ASSERT_TRUE(answer.has_value()) << "answered on the calling thread";
  EXPECT_EQ(answer->error(), "busy");
  EXPECT_EQ(runs, 0);
  // Only the call that was accepted may release. A refused call that did so would clear busy under
  // the running job and let a third one in.
  EXPECT_FALSE(recording_.released) << "the running job still owns the state";
  EXPECT_TRUE(job_.busy);
}

// Cancelling must not wait for a free worker, or it could sit in the queue behind the very work it
// is meant to stop. It answers null, and here it succeeds although no job is running.
TEST_F(CommandDispatcherTest, CancelProcessingRunsAtOnceOnTheCallingThread) {
  DispatcherTable dispatcher(recording_.operations(), app_, job_, workers_);
  std::optional<CommandAnswer> answer;
  dispatcher.dispatch("cancel_processing", json::object(), [&](CommandAnswer value) { answer = std::move(value); });

  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok());
  EXPECT_TRUE(answer->value().is_null());
  EXPECT_EQ(recording_.worker_thread, std::this_thread::get_id());
  EXPECT_TRUE(job_.cancelled);
}

TEST_F(CommandDispatcherTest, SaveOutputCopiesOnlyAfterTheSourceCheckPasses) {
  auto engine = recording_.operations();
  std::vector<std::string> copies;
  engine.copy_output = [&](const AppContext&, const std::string& source, const std::string& destination) {
    copies.push_back(source + " -> " + destination);
    return Outcome<NoValue>::success({});
  };
  // This check accepts only sources under /cache/jobs/, so the first call below fails it and the
  // second passes.
  engine.check_save_source = [](const AppContext&, const std::string& source) {
    return source.starts_with("/cache/jobs/") ? Outcome<NoValue>::success({}) : Outcome<NoValue>::failure(error_of(error_code::not_found));
  };

  auto refused = call(engine, "save_output", {{"source", "/home/me/.ssh/id_rsa"}, {"destination", "/tmp/k"}});
  auto saved = call(engine, "save_output", {{"source", "/cache/jobs/output-1.mp3"}, {"destination", "/music/a.mp3"}});

  EXPECT_EQ(refused.error(), "not_found");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved.value().is_null());
  // A single entry proves both halves: the refused call never reached the copy, and the accepted
  // one passed source and destination in the right order.
  EXPECT_EQ(copies, std::vector<std::string>{"/cache/jobs/output-1.mp3 -> /music/a.mp3"});
}

TEST_F(CommandDispatcherTest, PreviewFileAnswersTheExcerptAndCancelPreviewAnswersAtOnce) {
  auto started = call(recording_.operations(), "preview_file", {{"path", "/music/song.mp3"}, {"preset", "deep"}});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(started.value().dump(), R"({"start":61.5,"seconds":20.0})");

  // A second table, but its operations write to the same recorder, so the log below covers both
  // commands in order.
  DispatcherTable dispatcher(recording_.operations(), app_, job_, workers_);
  std::optional<CommandAnswer> cancelled;
  dispatcher.dispatch("cancel_preview", json::object(), [&](CommandAnswer value) { cancelled = std::move(value); });
  ASSERT_TRUE(cancelled.has_value()) << "answered on the calling thread";
  EXPECT_TRUE(cancelled->value().is_null());
  EXPECT_EQ(recording_.log, (std::vector<std::string>{"start_preview /music/song.mp3 deep", "cancel_preview"}));
}

// A job comes first: it stops the previews before it runs, and none start while it runs.
TEST_F(CommandDispatcherTest, AJobStopsThePreviewsAndNoneStartWhileItRuns) {
  // The log has to start with hold_previews; the other order would let a preview run alongside the
  // job.
  ASSERT_TRUE(call(recording_.operations(), "process_file", {{"path", "/x.mp3"}, {"preset", "gentle"}}).ok());
  EXPECT_EQ(recording_.log, (std::vector<std::string>{"hold_previews", "run_job"}));

  // Set by hand, because the job above has already finished and been released. A preview that did
  // start would add a third entry to the log.
  job_.busy = true;
  EXPECT_EQ(call(recording_.operations(), "preview_file", {{"path", "/x.mp3"}, {"preset", "gentle"}}).error(), "busy");
  EXPECT_EQ(recording_.log.size(), 2u) << "no preview was started";
}

}  // namespace
}  // namespace tonquel
