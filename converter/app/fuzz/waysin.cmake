# libFuzzer targets of the converter's ways in: the command line and the shell's DDE commands.
zr_add_fuzzer(qv_app_cmdline_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/cmdline_fuzz.cpp LIBS qv_app)
zr_add_fuzzer(qv_app_dde_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/dde_fuzz.cpp LIBS qv_app)
