# zm_plugin_tests(<prefix> MODULES <modules...> LIBS <libs...>)
# Each tests/*_test.cpp of a plug-in folder as its own program <prefix>_<name>: graphs of the
# system filters with the plug-in modules registered in a registry of their own, the modules'
# paths given as ZM_MODULE_<module> definitions.
include_guard(GLOBAL)
pkg_check_modules(ZM_PLUG_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil)

function(zm_plugin_tests prefix)
  cmake_parse_arguments(ARG "" "" "MODULES;LIBS" ${ARGN})
  set(defs)
  foreach(m ${ARG_MODULES})
    list(APPEND defs "ZM_MODULE_${m}=\"$<TARGET_FILE:${m}>\"")
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    zr_add_gtest(${prefix}_${stem} SOURCES ${t}
                 LIBS ${ARG_LIBS} zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal zr_testsupport
                 PkgConfig::ZM_PLUG_FFMPEG)
    target_include_directories(${prefix}_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                               ${CMAKE_SOURCE_DIR}/plugins/testsupport ${CMAKE_SOURCE_DIR}/platform/dshow/graph/tests
                               ${CMAKE_SOURCE_DIR}/platform/dshow/filters/tests
                               ${CMAKE_SOURCE_DIR}/platform/dshow/base/tests)
    target_compile_definitions(${prefix}_${stem} PRIVATE ${defs})
    add_dependencies(${prefix}_${stem} ${ARG_MODULES})
  endforeach()
endfunction()

# zm_plugin_bench(<target>): the decoding benchmark program of a plug-in folder (bench/run.sh
# runs it with the module, its filter class and the clip).
function(zm_plugin_bench target)
  if(NOT ZR_BENCHMARKS)
    return()
  endif()
  add_executable(${target} ${CMAKE_SOURCE_DIR}/plugins/testsupport/plugdec_bench.cpp)
  target_link_libraries(${target} PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/dshow/filters/src
                             ${CMAKE_SOURCE_DIR}/platform/dshow/bench)
endfunction()
