# Sources that differ between systems live in one file per system, named <concept>_posix.cpp
# or <concept>_windows.cpp; everything else in a folder is shared.
if(WIN32)
  set(TONQUEL_PLATFORM windows)
  set(TONQUEL_OTHER_PLATFORM posix)
else()
  set(TONQUEL_PLATFORM posix)
  set(TONQUEL_OTHER_PLATFORM windows)
endif()

# Sets out_var to the folder's .cpp files that belong to the system being built for.
function(tonquel_platform_sources out_var folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_${TONQUEL_OTHER_PLATFORM}\\.cpp$")
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
