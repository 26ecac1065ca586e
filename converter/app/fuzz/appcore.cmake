# The application object's settings: the weak defaults of what other parts of the shell provide
# are compiled on their own (a batch holding a real definition would see both), and the fuzz
# target of the settings record.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../app_hooks.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../appcore_resources.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The tests of the application object: the start-up test runs the real library and the outside
# filters, registered from their build paths as regsvr registers them, and the shipped profile
# database.
set(qv_appcore_modules ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc ZMMP3Enc ZMAMREnc
                       ZRStillWriter)
foreach(t qv_app_startup qv_app_settings)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/tests/support)
  endif()
endforeach()
if(TARGET qv_app_startup)
  foreach(m IN LISTS qv_appcore_modules)
    string(TOUPPER ${m} M)
    target_compile_definitions(qv_app_startup PRIVATE ${M}_PATH="$<TARGET_FILE:${m}>")
  endforeach()
  add_dependencies(qv_app_startup ${qv_appcore_modules} qv_profiles_db)
  target_compile_definitions(qv_app_startup PRIVATE "QV_PROFILES_DB=\"${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QevaProfiles.ini\"")
  target_include_directories(qv_app_startup PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                             ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests)
  target_link_libraries(qv_app_startup PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal)
endif()

# libFuzzer target of the settings record.
zr_add_fuzzer(qv_settings_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.cpp LIBS qv_app)
if(TARGET qv_settings_fuzz)
  target_include_directories(qv_settings_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/framework)
endif()

# Start-up and exit with 1,000 tasks, timed (bench/run.sh).
if(ZR_BENCHMARKS AND NOT ZR_SANITIZE)
  add_executable(qv_startup_bench ${CMAKE_CURRENT_LIST_DIR}/../bench/startup_bench.cpp)
  target_link_libraries(qv_startup_bench PRIVATE qv_app zr_dshow_internal)
  target_include_directories(qv_startup_bench PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests)
  foreach(m ZRMM17 ZMMux ZMH264Enc ZMMP4Enc ZMAACEnc ZMH263Enc ZMAMREnc ZMMP3Enc)
    string(TOUPPER ${m} M)
    target_compile_definitions(qv_startup_bench PRIVATE ${M}_PATH="$<TARGET_FILE:${m}>")
    add_dependencies(qv_startup_bench ${m})
  endforeach()
  add_dependencies(qv_startup_bench qv_profiles_db)
  target_compile_definitions(qv_startup_bench PRIVATE "QV_PROFILES_DB=\"${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QevaProfiles.ini\"")
endif()
