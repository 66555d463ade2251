# The WebView2 SDK for the Windows window: restored from NuGet by scripts/fetch-webview2-sdk.sh
# (through the machine's .NET SDK) unless TONQUEL_WEBVIEW2_SDK names a package folder already.
# Defines the target webview2_sdk (the headers) and TONQUEL_WEBVIEW2_LOADER (the loader DLL
# that ships beside the program: the SDK's static loader is built for the Microsoft linker).
set(TONQUEL_WEBVIEW2_SDK "" CACHE PATH "Folder of the restored Microsoft.Web.WebView2 package")
if(NOT TONQUEL_WEBVIEW2_SDK)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-webview2-sdk.sh
                  OUTPUT_VARIABLE sdk OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_VARIABLE sdk_error ERROR_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE sdk_result)
  if(NOT sdk_result EQUAL 0)
    string(REGEX REPLACE ".*\n" "" sdk_error "${sdk_error}")
    message(FATAL_ERROR "${sdk_error}")
  endif()
  set(TONQUEL_WEBVIEW2_SDK ${sdk} CACHE PATH "Folder of the restored Microsoft.Web.WebView2 package" FORCE)
endif()

set(sdk_include ${TONQUEL_WEBVIEW2_SDK}/build/native/include)
set(TONQUEL_WEBVIEW2_LOADER ${TONQUEL_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll)
foreach(file ${sdk_include}/WebView2.h ${sdk_include}/WebView2EnvironmentOptions.h ${TONQUEL_WEBVIEW2_LOADER})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "The WebView2 SDK in ${TONQUEL_WEBVIEW2_SDK} lacks ${file}")
  endif()
endforeach()

# WebView2EnvironmentOptions.h holds the oldest runtime the SDK works with; its option classes
# need WRL's implements.h, which mingw-w64 lacks, so the shell has its own and only takes the
# version from it.
file(STRINGS ${sdk_include}/WebView2EnvironmentOptions.h target_line REGEX "define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
string(REGEX MATCH "L\"[0-9.]+\"" target_version "${target_line}")
if(NOT target_version)
  message(FATAL_ERROR "WebView2EnvironmentOptions.h names no target runtime version")
endif()

# WebView2.h asks for EventToken.h, which mingw-w64 spells in lower case.
set(sdk_shim ${CMAKE_BINARY_DIR}/webview2-shim)
file(WRITE ${sdk_shim}/EventToken.h "#include <eventtoken.h>\n")

add_library(webview2_sdk INTERFACE)
target_include_directories(webview2_sdk SYSTEM INTERFACE ${sdk_include} ${sdk_shim})
target_compile_definitions(webview2_sdk INTERFACE "TONQUEL_WEBVIEW2_TARGET_VERSION=${target_version}")
