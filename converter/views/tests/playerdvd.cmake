# The player controls and the DVD views run the library's player, registered for the suite from
# its build path as regsvr would, on clips and DVD-Video folders made at test time (ffmpeg,
# dvdauthor); the DVD views are compared with what libdvdread reads from the same folders. Their
# desktop cases run under xvfb-run with a window manager and real X input.
foreach(t qv_views_player_ctrls qv_views_dvd_views)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE ZRMM17_PATH="$<TARGET_FILE:ZRMM17>")
    add_dependencies(${t} ZRMM17)
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/converter/engine/tests
                               ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                               ${PROJECT_SOURCE_DIR}/mmlib/objects/tests ${PROJECT_SOURCE_DIR}/mmlib/filters/tests
                               ${PROJECT_SOURCE_DIR}/framework)
    target_link_libraries(${t} PRIVATE zr_dshow_filters zr_dshow zr_dshow_capture)
    if(ZR_TESTS)
      add_test(NAME ${t}_x11
               COMMAND sh -c "if ! command -v xvfb-run >/dev/null; then echo 'skipped: xvfb-run is not installed'; exit 0; fi; exec xvfb-run -a -s '-screen 0 1024x768x24' \"$0\" --gtest_brief=1 --gtest_filter='*X11*'"
                       $<TARGET_FILE:${t}>)
      set_tests_properties(${t}_x11 PROPERTIES TIMEOUT 600 ENVIRONMENT
        "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/ui/tests/x11_lsan.supp;${ZR_TEST_NO_BUSES}")
    endif()
  endif()
endforeach()
if(TARGET qv_views_dvd_views)
  pkg_check_modules(QV_VIEWS_DVDREAD REQUIRED IMPORTED_TARGET dvdread)
  target_link_libraries(qv_views_dvd_views PRIVATE PkgConfig::QV_VIEWS_DVDREAD)
endif()
