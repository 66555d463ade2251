/*
 * Holds the parts of the child process types that make no system call themselves: the NUL check,
 * reading to the end, and the passing on of ownership. A handle has one owner at a time; a move
 * leaves kNoHandle in the source, so its destructor finds nothing to close.
 */
#include "engine/ffmpeg/child_process.h"

#include <array>
#include <utility>

namespace tonquel {

bool ProcessCommand::has_nul_byte() const {
  // The path's own character type is used because it is wide on Windows.
  if (program.native().find(std::filesystem::path::value_type{}) != std::filesystem::path::string_type::npos) {
    return true;
  }
  for (const auto& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return true;
  }
  return false;
}

PipeReader::PipeReader(PipeReader&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

PipeReader::~PipeReader() { close(); }

std::string PipeReader::read_all() {
  std::string text;
  std::array<char, 65536> buffer;
  for (;;) {
    const long count = read_some(buffer.data(), buffer.size());
    // End of stream and read failure both end here, so the caller gets the text read so far
    // without learning which it was.
    if (count <= 0) return text;
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, kNoHandle)),
      reaped_(std::exchange(other.reaped_, false)),
      standard_output_(std::move(other.standard_output_)),
      standard_error_(std::move(other.standard_error_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Comes before the takeover, while process_ still names the old process; the pipe assignments
    // below close the old pipes themselves.
    release();
    process_ = std::exchange(other.process_, kNoHandle);
    reaped_ = std::exchange(other.reaped_, false);
    standard_output_ = std::move(other.standard_output_);
    standard_error_ = std::move(other.standard_error_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

}  // namespace tonquel
