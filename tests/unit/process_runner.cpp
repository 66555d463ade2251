#include "process_runner.h"

#include <future>

namespace tonquel {

FinishedProcess run_to_end(ProcessCommand command) {
  command.standard_output = StreamTarget::pipe;
  command.standard_error = StreamTarget::pipe;
  auto started = ChildProcess::start(command);
  if (!started.ok()) return {"", started.error(), -1};
  ChildProcess child = std::move(started).value();
  auto error = std::async(std::launch::async, [reader = child.take_standard_error()]() mutable {
    return reader.read_all();
  });
  FinishedProcess finished;
  finished.output = child.take_standard_output().read_all();
  finished.error = error.get();
  auto status = child.wait();
  finished.status = status.ok() ? status.value() : -1;
  return finished;
}

}  // namespace tonquel
