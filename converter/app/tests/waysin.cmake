# The ways into the converter: the test server stand-in the test runner talks to, and the real
# library with the outside encoders for the runner's conversions.
target_link_libraries(qv_app PUBLIC zr_testserver_interfaces zr_updatecheck_interfaces)
# Each resource table registers itself under one name per source file.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../waysin_resources.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The update-check component and the test server are loaded by the tests from their build paths.
if(TARGET qv_app_waysin)
  target_compile_definitions(qv_app_waysin PRIVATE ZRUPDATECHECK_PATH="$<TARGET_FILE:ZRUpdateCheck>")
  add_dependencies(qv_app_waysin ZRUpdateCheck)
endif()
# The test runner converts on the real library with the outside encoders (as the model's tests
# register them) and talks to the test server stand-in.
if(TARGET qv_app_test_runner)
  foreach(m ZRMM17 ZMMux ZMVProc ZMH264Enc ZMMP4Enc ZMMPG2Enc ZMAACEnc ZMH263Enc ZMMP3Enc ZMAMREnc ZRStillWriter
            ZRTestServer)
    string(TOUPPER ${m} M)
    target_compile_definitions(qv_app_test_runner PRIVATE ${M}_PATH="$<TARGET_FILE:${m}>")
    add_dependencies(qv_app_test_runner ${m})
  endforeach()
  target_compile_definitions(qv_app_test_runner PRIVATE QV_PROFILES_DB="$<TARGET_FILE_DIR:ZRMM17>/QevaProfiles.ini")
  add_dependencies(qv_app_test_runner qv_profiles_db)
  target_include_directories(qv_app_test_runner PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests
                             ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests)
  target_link_libraries(qv_app_test_runner PRIVATE zr_dshow_filters_internal zr_dshow_internal zr_strmbase_internal
                        zr_testserver_interfaces)
endif()
if(TARGET qv_app_waysin)
  target_compile_definitions(qv_app_waysin PRIVATE QV_DESKTOP_DIR="${CMAKE_CURRENT_LIST_DIR}/../desktop")
endif()
