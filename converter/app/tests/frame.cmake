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
