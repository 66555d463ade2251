#include "shell/gtk/main_thread.h"

#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

namespace tonquel {
namespace {

// Answers from workers arrive while the loop runs, and also before it starts or after it has
// ended (a job answering while the program shuts down): they must still run on the thread of
// the loop, never on the worker that sent them.
TEST(MainThread, WorkAskedForFromAWorkerRunsOnTheLoopsThreadEvenWhileNoLoopRuns) {
  std::thread::id ran_on;
  std::thread worker([&ran_on] { run_on_main_thread([&ran_on] { ran_on = std::this_thread::get_id(); }); });
  worker.join();
  EXPECT_EQ(ran_on, std::thread::id()) << "nothing ran before the loop did";

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  }, loop, nullptr);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace tonquel
