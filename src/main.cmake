# The program: kelvodrim, placed at the top of the build folder.
include(${PROJECT_SOURCE_DIR}/cmake/EmbedPages.cmake)
add_subdirectory(${PROJECT_SOURCE_DIR}/config ${PROJECT_BINARY_DIR}/config)

add_executable(kelvodrim ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/setup_notice.cpp)
target_link_libraries(kelvodrim PRIVATE
  kelvodrim::options kelvodrim::db kelvodrim::log kelvodrim::error kelvodrim::core
  kelvodrim::commands kelvodrim::config kelvodrim::assets kelvodrim::shell kelvodrim::shell_gtk
  kelvodrim::tray kelvodrim::hotkeys kelvodrim::shell_gtk_hotkeys)
target_include_directories(kelvodrim PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(kelvodrim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
