# The main frame's and the commands' tests run the real library, the outside encoders and the
# shipped profile database, with clips made by ffmpeg and DVD-Video folders made by dvdauthor;
# the frame's desktop cases run under a real X server and window manager with real X input.
set(qv_frame_test_modules ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc ZMMP3Enc ZMAMREnc
                          ZRStillWriter)
foreach(t qv_app_frame qv_app_commands)
  if(TARGET ${t})
    qv_model_use_modules(${t} ${qv_frame_test_modules})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                               ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests
                               ${PROJECT_SOURCE_DIR}/converter)
    target_link_libraries(${t} PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal)
    target_compile_definitions(${t} PRIVATE "QV_PROFILES_DB=\"${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QevaProfiles.ini\"")
    add_dependencies(${t} qv_profiles_db)
  endif()
endforeach()

# The frame on a desktop: a real X server (xvfb-run), a window manager and real X input.
if(ZR_TESTS AND TARGET qv_app_frame)
  add_test(NAME qv_app_frame_x11
           COMMAND sh -c "if ! command -v xvfb-run >/dev/null; then echo 'skipped: xvfb-run is not installed'; exit 0; fi; exec xvfb-run -a -s '-screen 0 1280x1024x24' \"$0\" --gtest_brief=1 --gtest_filter='*X11*'"
                   $<TARGET_FILE:qv_app_frame>)
  set_tests_properties(qv_app_frame_x11 PROPERTIES TIMEOUT 600 ENVIRONMENT
    "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/platform/ui/tests/x11_lsan.supp;${ZR_TEST_NO_BUSES}")
endif()

# The frame's resource tables register themselves with a file-local object: kept out of unity
# batches, where another resource file's would meet it.
if(TARGET qv_app)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../frame_resources.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
