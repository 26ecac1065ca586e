# The task rows' tests: offscreen on the real library (clips made by ffmpeg), and the X11 cases
# under xvfb-run with a window manager and real X input.
if(TARGET qv_views_items)
  qv_model_use_modules(qv_views_items ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc ZMMP3Enc
                       ZMAMREnc ZRStillWriter)
  target_include_directories(qv_views_items PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                             ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests
                             ${PROJECT_SOURCE_DIR}/framework/ui/tests)
  target_link_libraries(qv_views_items PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal)
  if(ZR_TESTS)
    add_test(NAME qv_views_items_x11
             COMMAND sh -c "if ! command -v xvfb-run >/dev/null; then echo 'skipped: xvfb-run is not installed'; exit 0; fi; exec xvfb-run -a -s '-screen 0 1024x768x24' \"$0\" --gtest_brief=1 --gtest_filter='*X11*'"
                     $<TARGET_FILE:qv_views_items>)
    set_tests_properties(qv_views_items_x11 PROPERTIES TIMEOUT 600 ENVIRONMENT
      "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/ui/tests/x11_lsan.supp;${ZR_TEST_NO_BUSES}")
  endif()
endif()

# Scrolling the thumbnails list of 1,000 real tasks (bench/run.sh), in plain builds.
if(ZR_BENCHMARKS AND NOT ZR_SANITIZE)
  add_executable(qv_views_items_bench ${CMAKE_CURRENT_LIST_DIR}/../bench/items_bench.cpp)
  target_link_libraries(qv_views_items_bench PRIVATE qv_app zr_dshow_internal)
  qv_model_use_modules(qv_views_items_bench ZRMM17 ZMMux ZMH264Enc ZMMP4Enc ZMAACEnc ZMH263Enc ZMAMREnc ZMMP3Enc)
endif()
