# The model's tests, fuzz targets and benchmark run against the real library and outside filters,
# registered from their build paths as regsvr registers them.
function(qv_model_use_modules target)
  foreach(m IN LISTS ARGN)
    string(TOUPPER ${m} M)
    target_compile_definitions(${target} PRIVATE ${M}_PATH="$<TARGET_FILE:${m}>")
  endforeach()
  add_dependencies(${target} ${ARGN})
endfunction()

set(qv_model_test_modules ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc ZMMP3Enc ZMAMREnc
                          ZRStillWriter)
set(qv_model_record_modules ZRMM17 ZMMux ZMH264Enc ZMMP4Enc ZMAACEnc ZMH263Enc ZMAMREnc ZMMP3Enc)

foreach(t qv_model_target_format qv_model_source_info qv_model_jobs qv_model_job_records qv_model_queue_run)
  if(TARGET ${t})
    qv_model_use_modules(${t} ${qv_model_test_modules})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                               ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests)
    target_link_libraries(${t} PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal)
  endif()
endforeach()

# libFuzzer targets of the task records: those the model reads alone, and the target format read
# against the registered library.
zr_add_fuzzer(qv_model_records_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/model_records_fuzz.cpp LIBS qv_model)
zr_add_fuzzer(qv_target_format_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/target_format_fuzz.cpp
              LIBS qv_model zr_dshow_internal)
zr_add_fuzzer(qv_tasks_file_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/tasks_file_fuzz.cpp LIBS qv_model zr_dshow_internal)
foreach(t qv_target_format_fuzz qv_tasks_file_fuzz)
  if(TARGET ${t})
    qv_model_use_modules(${t} ${qv_model_record_modules})
  endif()
endforeach()

# The cost of a task's records, read and written as the task list does (10,000 a second or more).
if(ZR_BENCHMARKS AND NOT ZR_SANITIZE)
  find_package(benchmark REQUIRED)
  add_executable(qv_model_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/model_bench.cpp)
  target_link_libraries(qv_model_bench PRIVATE qv_model zr_dshow_internal benchmark::benchmark)
  qv_model_use_modules(qv_model_bench ${qv_model_record_modules})
  # The tasks file of 1,000 tasks loaded and saved (bench/run.sh).
  add_executable(qv_tasks_file_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/tasks_file_bench.cpp)
  target_link_libraries(qv_tasks_file_bench PRIVATE qv_model zr_dshow_internal benchmark::benchmark)
  qv_model_use_modules(qv_tasks_file_bench ${qv_model_record_modules})
endif()
