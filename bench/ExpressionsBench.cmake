# The Expressions window on a large glossary, offscreen, against raw SQLite.
# Run: qv_bench_expressions [--rows N] [--repeats R]
add_executable(qv_bench_expressions ${CMAKE_CURRENT_LIST_DIR}/bench_expressions.cpp)
target_link_libraries(qv_bench_expressions PRIVATE qv_ui_windows qv_data Qt6::Widgets Qt6::Sql SQLite::SQLite3)
