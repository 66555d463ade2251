# The shell on GTK 3, WebKitGTK 4.1 and libsoup 3; included by ../CMakeLists.txt, so that the
# generated resource source belongs to the same folder as the library.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 libsoup-3.0 fontconfig x11)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# The page interface script travels inside the program.
set(shell_resources_c ${CMAKE_CURRENT_BINARY_DIR}/gtk/shell_resources.c)
add_custom_command(
  OUTPUT ${shell_resources_c}
  COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --manual-register --c-name tonquel_shell
          --sourcedir ${CMAKE_CURRENT_SOURCE_DIR} --target ${shell_resources_c}
          ${CMAKE_CURRENT_SOURCE_DIR}/gtk/shell.gresource.xml
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gtk/shell.gresource.xml ${CMAKE_CURRENT_SOURCE_DIR}/page_interface.js
  VERBATIM)
# Generated data: its long string literals are not ours to fix.
set_source_files_properties(${shell_resources_c} PROPERTIES COMPILE_OPTIONS "-w")

target_sources(tonquel_shell PRIVATE
  gtk/announcer.cpp
  gtk/asset_scheme.cpp
  gtk/file_dialogs.cpp
  gtk/file_drop.cpp
  gtk/font_family_lookup.cpp
  gtk/font_stack.cpp
  gtk/local_file_bytes.cpp
  gtk/local_file_server.cpp
  gtk/main_thread.cpp
  gtk/main_window.cpp
  gtk/page_fonts.cpp
  gtk/page_scheme.cpp
  gtk/page_zoom.cpp
  gtk/pending_replies.cpp
  gtk/scheme_response.cpp
  gtk/script_bridge.cpp
  gtk/shell.cpp
  gtk/single_instance.cpp
  gtk/startup_failure.cpp
  gtk/work_area.cpp
  ${shell_resources_c})
target_link_libraries(tonquel_shell PUBLIC PkgConfig::WEBKIT)
