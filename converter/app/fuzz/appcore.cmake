# The application object's settings: the weak defaults of what other parts of the shell provide
# are compiled on their own (a batch holding a real definition would see both), and the fuzz
# target of the settings record.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../app_hooks.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
