#include "cli/console.h"

#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include <windows.h>

#include "base/wide_text.h"

namespace tonquel::cli {
namespace {

UINT code_page_before = 0;

void restore_code_page() { SetConsoleOutputCP(code_page_before); }

// Bytes from here on up to the end complete no UTF-8 sequence yet: a character whose bytes
// arrive in two writes is converted whole, with the second.
std::size_t incomplete_tail(const std::string& text) {
  std::size_t start = text.size();
  // A sequence is at most four bytes: look back over at most three continuation bytes.
  for (int back = 0; back < 4 && start > 0; ++back) {
    const auto byte = static_cast<unsigned char>(text[start - 1]);
    --start;
    if ((byte & 0xC0) != 0x80) {
      const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return text.size() - start < needed ? start : text.size();
    }
  }
  return text.size();
}

// Writes the tool's UTF-8 text to a console as UTF-16, which every console shows as it is,
// whatever its code page and however it is hosted; the output code page alone is not honoured
// by every console host. Text goes out at each flush (the streams flush at each line).
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_.push_back(traits_type::to_char_type(c));
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize size) override {
    pending_.append(text, static_cast<std::size_t>(size));
    return size;
  }

  int sync() override {
    const std::size_t complete = incomplete_tail(pending_);
    const std::wstring wide = to_wide(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    const wchar_t* next = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(console_, next, static_cast<DWORD>(left), &written, nullptr) || written == 0) return -1;
      next += written;
      left -= written;
    }
    return 0;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

// A console stream also takes virtual-terminal sequences where the console can draw them, and
// its text through a ConsoleBuffer. Streams that are files or pipes keep their bytes as they are.
void prepare_stream(DWORD stream, std::ostream& out) {
  HANDLE handle = GetStdHandle(stream);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return;
  SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  out.flush();
  // Never freed: the standard streams flush into it until the very end of the process.
  out.rdbuf(new ConsoleBuffer(handle));
}

}  // namespace

void prepare_console() {
  // For text that reaches the console other than through the standard streams. The console is
  // the user's window and outlives the tool: its code page is given back.
  code_page_before = GetConsoleOutputCP();
  if (code_page_before != 0 && code_page_before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(restore_code_page);
  }
  prepare_stream(STD_OUTPUT_HANDLE, std::cout);
  prepare_stream(STD_ERROR_HANDLE, std::cerr);
}

bool standard_error_draws_in_place() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace tonquel::cli
