# The shell on Win32 and WebView2; included by ../CMakeLists.txt. The page interface scripts go
# into the program's resources with the page files (app/), listed here for it.
include(${CMAKE_SOURCE_DIR}/cmake/WebView2Sdk.cmake)

target_sources(tonquel_shell PRIVATE
  windows/dialog_filters.cpp
  windows/environment_options.cpp
  windows/file_dialogs.cpp
  windows/file_span_stream.cpp
  windows/main_window.cpp
  windows/message_router.cpp
  windows/program_resources.cpp
  windows/scheme_answer.cpp
  windows/shell.cpp
  windows/single_instance.cpp
  windows/startup_failure.cpp
  windows/ui_thread.cpp
  windows/webview_host.cpp
  windows/webview_loader.cpp)
target_link_libraries(tonquel_shell PUBLIC webview2_sdk ole32 oleaut32 uuid shell32 shlwapi dwmapi user32 gdi32)
set(TONQUEL_SHELL_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/windows/page_channel.js ${CMAKE_CURRENT_SOURCE_DIR}/page_interface.js
    CACHE INTERNAL "")
# The loader DLL, for the program's folder (app/, packaging/windows/).
set(TONQUEL_WEBVIEW2_LOADER ${TONQUEL_WEBVIEW2_LOADER} CACHE INTERNAL "")
