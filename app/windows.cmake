# tonquel-audio.exe: a windowed program whose page files, page interface scripts, icon and
# manifest travel inside it as resources, with the WebView2 loader beside it.
enable_language(RC)
set(rc_text "// Made by app/windows.cmake.\n1 ICON \"${CMAKE_SOURCE_DIR}/icons/icon.ico\"\n")
string(APPEND rc_text "1 24 \"${CMAKE_CURRENT_SOURCE_DIR}/tonquel-audio.manifest\"\n")
# Unquoted names: windres would join a quoted name to the string on the line before.
foreach(file ${page_files})
  get_filename_component(name ${file} NAME)
  string(APPEND rc_text "${name} RCDATA \"${file}\"\n")
endforeach()
foreach(file ${TONQUEL_SHELL_SCRIPTS})
  get_filename_component(name ${file} NAME)
  string(APPEND rc_text "${name} TONQUELSHELL \"${file}\"\n")
endforeach()
set(app_rc ${CMAKE_CURRENT_BINARY_DIR}/tonquel-audio.rc)
file(CONFIGURE OUTPUT ${app_rc} CONTENT "${rc_text}")
set_source_files_properties(${app_rc} PROPERTIES OBJECT_DEPENDS
  "${page_files};${TONQUEL_SHELL_SCRIPTS};${CMAKE_SOURCE_DIR}/icons/icon.ico;${CMAKE_CURRENT_SOURCE_DIR}/tonquel-audio.manifest")

add_executable(tonquel-audio WIN32 ${app_sources} ${app_rc})
target_link_libraries(tonquel-audio PRIVATE tonquel_shell)
target_link_options(tonquel-audio PRIVATE -static-libstdc++ -static-libgcc)
configure_file(${TONQUEL_WEBVIEW2_LOADER} ${CMAKE_BINARY_DIR}/WebView2Loader.dll COPYONLY)
