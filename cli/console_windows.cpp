#include "cli/console.h"

#include <cstdlib>

#include <windows.h>

namespace tonquel::cli {
namespace {

UINT code_page_before = 0;

void restore_code_page() { SetConsoleOutputCP(code_page_before); }

// Turns on virtual-terminal processing for the stream, if it is a console.
void draw_sequences(DWORD stream) {
  HANDLE handle = GetStdHandle(stream);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return;
  SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

void prepare_console() {
  // The console is the user's window and outlives the tool: its code page is given back.
  code_page_before = GetConsoleOutputCP();
  if (code_page_before != 0 && code_page_before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(restore_code_page);
  }
  draw_sequences(STD_OUTPUT_HANDLE);
  draw_sequences(STD_ERROR_HANDLE);
}

bool standard_error_draws_in_place() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace tonquel::cli
