# The ways into the converter: the test server stand-in the test runner talks to, and the real
# library with the outside encoders for the runner's conversions.
target_link_libraries(qv_app PUBLIC zr_testserver_interfaces)
# Each resource table registers itself under one name per source file.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../waysin_resources.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
