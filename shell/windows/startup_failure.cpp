#include "shell/startup_failure.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include <windows.h>

#include "base/product_identity.h"
#include "base/wide_text.h"
#include "shell/windows/main_window.h"

namespace tonquel {
namespace {

// The standard error text starts with the German lead-in; the box speaks the system's
// language only, so a German system gets the German reasons this shell knows and any other
// system the English lead-in with the (English) reason.
constexpr std::string_view kGermanLead = "Tonquel Audio konnte nicht gestartet werden: ";
constexpr std::string_view kEnglishLead = "Tonquel Audio could not start: ";

constexpr std::pair<std::string_view, std::string_view> kGermanReasons[] = {
    {"the Microsoft Edge WebView2 Runtime is not installed (get it from Microsoft's WebView2 page)",
     "Die Microsoft Edge WebView2-Laufzeit ist nicht installiert (sie ist auf Microsofts WebView2-Seite zu haben)."},
    {"WebView2Loader.dll is missing beside the program", "WebView2Loader.dll fehlt neben dem Programm."},
    {"the window's webview has ended (its browser process exited)",
     "Die Webansicht des Fensters wurde beendet (ihr Browserprozess hat sich beendet)."},
};

bool german_system() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN; }

std::string box_text(const std::string& text) {
  if (!std::string_view(text).starts_with(kGermanLead)) return text;
  const std::string_view reason = std::string_view(text).substr(kGermanLead.size());
  if (german_system()) {
    for (const auto& [english, german] : kGermanReasons) {
      if (reason == english) return std::string(kGermanLead) + std::string(german);
    }
  }
  return std::string(kEnglishLead) + std::string(reason);
}

// The program's window, which stays on screen behind the box: owned by it, the box stays in
// front of it and goes with it in Alt+Tab.
HWND program_window() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (!IsWindowVisible(window) || std::wstring_view(name) != kMainWindowClass) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

// A program started from the desktop has no console: without the box the user would see
// nothing at all.
void report_startup_failure(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  const std::wstring wide = to_wide(box_text(text));
  OutputDebugStringW(wide.c_str());
  MessageBoxW(program_window(), wide.c_str(), to_wide(kProductName).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tonquel
