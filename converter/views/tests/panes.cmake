# The panes' tests run the real library, the outside encoders and the shipped profile database,
# on clips made by ffmpeg; the desktop cases run under xvfb-run with a window manager and real X
# input.
foreach(t qv_views_panes qv_views_panes_many)
  if(TARGET ${t})
    qv_model_use_modules(${t} ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc ZMMP3Enc
                         ZMAMREnc ZRStillWriter)
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                               ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests
                               ${PROJECT_SOURCE_DIR}/converter ${PROJECT_SOURCE_DIR}/converter/app/tests)
    # The capture graph builders, which the library renders the conversion preview with.
    target_link_libraries(${t} PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal zr_dshow_capture)
    target_compile_definitions(${t} PRIVATE "QV_PROFILES_DB=\"${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QevaProfiles.ini\"")
    add_dependencies(${t} qv_profiles_db)
  endif()
endforeach()
if(TARGET qv_views_panes)
  if(ZR_TESTS)
    add_test(NAME qv_views_panes_x11
             COMMAND sh -c "if ! command -v xvfb-run >/dev/null; then echo 'skipped: xvfb-run is not installed'; exit 0; fi; exec xvfb-run -a -s '-screen 0 1280x1024x24' \"$0\" --gtest_brief=1 --gtest_filter='*X11*'"
                     $<TARGET_FILE:qv_views_panes>)
    set_tests_properties(qv_views_panes_x11 PROPERTIES TIMEOUT 600 ENVIRONMENT
      "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/ui/tests/x11_lsan.supp;${ZR_TEST_NO_BUSES}")
  endif()
endif()

# Writing a thousand profiles into the database takes most of a minute (minutes under ASan):
# started first, with room to finish.
if(ZR_TESTS AND TARGET qv_views_panes_many)
  set_tests_properties(qv_views_panes_many PROPERTIES TIMEOUT 900 COST 1000)
endif()
