# The shell's dialogs: the resource tables register the program's module, one per source.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/dialogs_resources.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

if(TARGET qv_app_dialogs)
  # DVD-Video folders made at test time (ffmpeg and dvdauthor), and faked drive tables.
  target_include_directories(qv_app_dialogs PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                             ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests)
endif()

# The dialogs under a real X server and window manager, typed into with real X input.
if(ZR_TESTS AND TARGET qv_app_dialogs)
  add_test(NAME qv_app_dialogs_x11
           COMMAND sh -c "if ! command -v xvfb-run >/dev/null; then echo 'skipped: xvfb-run is not installed'; exit 0; fi; exec xvfb-run -a -s '-screen 0 1024x768x24' \"$0\" --gtest_brief=1 --gtest_filter='*X11*'"
                   $<TARGET_FILE:qv_app_dialogs>)
  set_tests_properties(qv_app_dialogs_x11 PROPERTIES TIMEOUT 600 ENVIRONMENT
    "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/platform/ui/tests/x11_lsan.supp;${ZR_TEST_NO_BUSES}")
endif()
