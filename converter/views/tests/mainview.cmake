# The main view's tests run inside the real main frame on the real library, the outside encoders
# and the shipped profile database, with clips made by ffmpeg; the desktop cases run under a real
# X server and window manager with real X input.
if(TARGET qv_views_main_view)
  qv_model_use_modules(qv_views_main_view ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc
                       ZMMP3Enc ZMAMREnc ZRStillWriter)
  target_include_directories(qv_views_main_view PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                             ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests
                             ${PROJECT_SOURCE_DIR}/converter/engine/tests ${PROJECT_SOURCE_DIR}/converter)
  target_link_libraries(qv_views_main_view PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal)
  target_compile_definitions(qv_views_main_view PRIVATE
                             "QV_PROFILES_DB=\"${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QevaProfiles.ini\"")
  add_dependencies(qv_views_main_view qv_profiles_db)
  if(ZR_TESTS)
    add_test(NAME qv_views_main_view_x11
             COMMAND sh -c "if ! command -v xvfb-run >/dev/null; then echo 'skipped: xvfb-run is not installed'; exit 0; fi; exec xvfb-run -a -s '-screen 0 1280x1024x24' \"$0\" --gtest_brief=1 --gtest_filter='*X11*'"
                     $<TARGET_FILE:qv_views_main_view>)
    set_tests_properties(qv_views_main_view_x11 PROPERTIES TIMEOUT 600 ENVIRONMENT
      "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/ui/tests/x11_lsan.supp;${ZR_TEST_NO_BUSES}")
  endif()
endif()
