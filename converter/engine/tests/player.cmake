# The player and the DVD tree run the library, registered for the suite from its build path as
# regsvr would, on clips and DVD-Video folders made at test time; the DVD tree is compared with
# what libdvdread reads from the same folders.
if(TARGET qv_engine_player)
  target_compile_definitions(qv_engine_player PRIVATE ZRMM17_PATH="$<TARGET_FILE:ZRMM17>")
  add_dependencies(qv_engine_player ZRMM17)
  target_include_directories(qv_engine_player PRIVATE ${PROJECT_SOURCE_DIR}/platform/dshow/graph/tests
                             ${PROJECT_SOURCE_DIR}/platform/dshow/filters/tests ${PROJECT_SOURCE_DIR}/mmlib/objects/tests
                             ${PROJECT_SOURCE_DIR}/mmlib/filters/tests)
  pkg_check_modules(QV_ENGINE_DVDREAD REQUIRED IMPORTED_TARGET dvdread)
  # The capture graph builders, which the play object finds renderers with.
  target_link_libraries(qv_engine_player PRIVATE zr_dshow_filters zr_dshow zr_dshow_capture PkgConfig::QV_ENGINE_DVDREAD)
endif()

# The DVD structure's stored record is read from the tasks file: outside input.
zr_add_fuzzer(qv_dvd_struct_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/../fuzz/dvd_struct_fuzz.cpp LIBS qv_engine)
target_include_directories(qv_dvd_struct_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/framework)
