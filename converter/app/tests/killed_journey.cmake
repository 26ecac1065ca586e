# The program on a desktop as its own process: killed and started again, as the run script leaves
# it (registered into the test's own registry by scripts/register.sh, the manual beside it), and
# started without its registration; a real X server, a window manager and real X input.
if(ZR_TESTS AND TARGET qv_app_killed_journey AND TARGET qv_program)
  target_compile_definitions(qv_app_killed_journey PRIVATE "QV_PROGRAM=\"$<TARGET_FILE:qv_program>\""
                             "QV_REGISTER_SCRIPT=\"${PROJECT_SOURCE_DIR}/scripts/register.sh\"")
  target_include_directories(qv_app_killed_journey PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests)
  add_dependencies(qv_app_killed_journey deliverables)
  add_test(NAME qv_app_killed_journey_x11
           COMMAND sh -c "if ! command -v xvfb-run >/dev/null; then echo 'skipped: xvfb-run is not installed'; exit 0; fi; exec xvfb-run -a -s '-screen 0 1280x1024x24' \"$0\" --gtest_brief=1 --gtest_filter='*X11*'"
                   $<TARGET_FILE:qv_app_killed_journey>)
  set_tests_properties(qv_app_killed_journey_x11 PROPERTIES TIMEOUT 600 ENVIRONMENT
    "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/platform/ui/tests/x11_lsan.supp")
endif()
