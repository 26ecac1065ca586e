# The model's tests run against the real library and outside filters, registered from their
# build paths as regsvr registers them.
set(qv_model_runtime_modules ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc ZMMP3Enc ZMAMREnc
                             ZRStillWriter)
foreach(t qv_model_target_format qv_model_source_info)
  if(TARGET ${t})
    foreach(m IN LISTS qv_model_runtime_modules)
      string(TOUPPER ${m} M)
      target_compile_definitions(${t} PRIVATE ${M}_PATH="$<TARGET_FILE:${m}>")
    endforeach()
    add_dependencies(${t} ${qv_model_runtime_modules})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                               ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests
                               ${PROJECT_SOURCE_DIR}/platform/wmf/include)
    target_link_libraries(${t} PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal)
  endif()
endforeach()

# libFuzzer targets of the task records: those the model reads alone, and the target format read
# against the registered library.
zr_add_fuzzer(qv_model_records_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/model_records_fuzz.cpp LIBS qv_model)
zr_add_fuzzer(qv_target_format_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/target_format_fuzz.cpp
              LIBS qv_model zr_dshow_internal)
if(TARGET qv_target_format_fuzz)
  foreach(m ZRMM17 ZMMux ZMH264Enc ZMMP4Enc ZMAACEnc ZMH263Enc ZMAMREnc ZMMP3Enc)
    string(TOUPPER ${m} M)
    target_compile_definitions(qv_target_format_fuzz PRIVATE ${M}_PATH="$<TARGET_FILE:${m}>")
  endforeach()
  add_dependencies(qv_target_format_fuzz ZRMM17 ZMMux ZMH264Enc ZMMP4Enc ZMAACEnc ZMH263Enc ZMAMREnc ZMMP3Enc)
endif()
