# The ways into the converter: the test server stand-in the test runner talks to, and the real
# library with the outside encoders for the runner's conversions.
target_link_libraries(qv_app PUBLIC zr_testserver_interfaces)
# Each resource table registers itself under one name per source file.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../waysin_resources.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The update-check component and the test server are loaded by the tests from their build paths.
if(TARGET qv_app_waysin)
  target_compile_definitions(qv_app_waysin PRIVATE ZRUPDATECHECK_PATH="$<TARGET_FILE:ZRUpdateCheck>")
  add_dependencies(qv_app_waysin ZRUpdateCheck)
endif()
