# The device conversions run the library and the outside filters, registered for the suite from
# their build paths as regsvr would, and check the files with ffprobe.
if(TARGET qv_engine_device_conversions)
  set(qv_conversion_modules ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc ZMAMREnc ZRStillWriter)
  foreach(m IN LISTS qv_conversion_modules)
    string(TOUPPER ${m} M)
    target_compile_definitions(qv_engine_device_conversions PRIVATE ${M}_PATH="$<TARGET_FILE:${m}>")
  endforeach()
  add_dependencies(qv_engine_device_conversions ${qv_conversion_modules})
  target_include_directories(qv_engine_device_conversions PRIVATE
                             ${CMAKE_SOURCE_DIR}/platform/dshow/filters/tests
                             ${CMAKE_SOURCE_DIR}/platform/dshow/graph/tests
                             ${CMAKE_SOURCE_DIR}/platform/dshow/base/tests ${CMAKE_SOURCE_DIR}/mmlib/objects/tests)
  target_link_libraries(qv_engine_device_conversions PRIVATE zr_dshow_filters_internal zr_dshow_internal
                        zr_dshow_capture zr_strmbase_internal)
endif()

# A video processor's stored record is outside input (the tasks file).
zr_add_fuzzer(qv_processor_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/processor_fuzz.cpp LIBS qv_engine)
target_include_directories(qv_processor_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/framework)
