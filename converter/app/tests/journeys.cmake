# The users' journeys: the program as it starts (the real library and outside filters registered in
# the test's own registry, the shipped profile database and manual beside the program) on a real X
# server and window manager with real X input.
if(TARGET qv_app_journeys)
  qv_model_use_modules(qv_app_journeys ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc ZMMP3Enc
                       ZMAMREnc ZRStillWriter)
  add_dependencies(qv_app_journeys qv_profiles_db qv_help)
  target_compile_definitions(qv_app_journeys PRIVATE "QV_PROFILES_DB=\"${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QevaProfiles.ini\"")
  target_include_directories(qv_app_journeys PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                             ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests
                             ${PROJECT_SOURCE_DIR}/platform/win32/tests/support ${PROJECT_SOURCE_DIR}/converter)
  target_link_libraries(qv_app_journeys PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal)
  if(ZR_TESTS)
    # In three parts (gtest's shards), each on its own X server, side by side.
    foreach(shard 0 1 2)
      add_test(NAME qv_app_journeys_x11_${shard}
               COMMAND sh -c "if ! command -v xvfb-run >/dev/null; then echo 'skipped: xvfb-run is not installed'; exit 0; fi; exec xvfb-run -a -s '-screen 0 1280x1024x24' \"$0\" --gtest_brief=1 --gtest_filter='*X11*'"
                       $<TARGET_FILE:qv_app_journeys>)
      set_tests_properties(qv_app_journeys_x11_${shard} PROPERTIES TIMEOUT 600 ENVIRONMENT
        "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1;GTEST_TOTAL_SHARDS=3;GTEST_SHARD_INDEX=${shard};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/ui/tests/x11_lsan.supp")
    endforeach()
    # One journey on a screen at 200 %: a screen large enough for the doubled window.
    add_test(NAME qv_app_journeys_x11_scaled
             COMMAND sh -c "if ! command -v xvfb-run >/dev/null; then echo 'skipped: xvfb-run is not installed'; exit 0; fi; exec xvfb-run -a -s '-screen 0 2048x1600x24' \"$0\" --gtest_brief=1 --gtest_filter='*X11ReplaceAnExistingTarget*'"
                     $<TARGET_FILE:qv_app_journeys>)
    set_tests_properties(qv_app_journeys_x11_scaled PROPERTIES TIMEOUT 600 ENVIRONMENT
      "QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=2;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/ui/tests/x11_lsan.supp")
  endif()
endif()
