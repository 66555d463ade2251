# The meters' libraries: libebur128 (loudness and true peak) and KissFFT (the band levels'
# spectrum); both under permissive licences (MIT, BSD-3-clause).
# On Linux they are Debian's packages; the Windows cross-build links the static ones that
# scripts/build-meter-libraries.sh makes from the same source packages, under
# TONQUEL_METER_LIBRARIES_PREFIX.
add_library(tonquel_meter_libraries INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(TONQUEL_METER_LIBRARIES_PREFIX "" CACHE PATH "Where scripts/build-meter-libraries.sh put the Windows libraries")
  if(NOT TONQUEL_METER_LIBRARIES_PREFIX)
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-meter-libraries.sh --print-prefix
                    OUTPUT_VARIABLE TONQUEL_METER_LIBRARIES_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE found)
    if(NOT found EQUAL 0)
      message(FATAL_ERROR "The meters' Windows libraries are not built: run scripts/build-meter-libraries.sh")
    endif()
  endif()
  foreach(library ebur128 kissfft-float)
    if(NOT EXISTS ${TONQUEL_METER_LIBRARIES_PREFIX}/lib/lib${library}.a)
      message(FATAL_ERROR "${TONQUEL_METER_LIBRARIES_PREFIX}/lib/lib${library}.a is missing")
    endif()
  endforeach()
  target_include_directories(tonquel_meter_libraries INTERFACE ${TONQUEL_METER_LIBRARIES_PREFIX}/include)
  target_link_libraries(tonquel_meter_libraries INTERFACE ${TONQUEL_METER_LIBRARIES_PREFIX}/lib/libebur128.a
                                                          ${TONQUEL_METER_LIBRARIES_PREFIX}/lib/libkissfft-float.a)
  # Its header names the sample type the library was built for.
  target_include_directories(tonquel_meter_libraries INTERFACE ${TONQUEL_METER_LIBRARIES_PREFIX}/include/kissfft)
  target_compile_definitions(tonquel_meter_libraries INTERFACE kiss_fft_scalar=float)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(meter_libraries REQUIRED IMPORTED_TARGET libebur128 kissfft-float)
  target_link_libraries(tonquel_meter_libraries INTERFACE PkgConfig::meter_libraries)
endif()
