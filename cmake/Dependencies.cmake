# Every dependency comes from Debian packages (scripts/deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
if(KELVODRIM_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(kelvodrim_asio INTERFACE)
add_library(kelvodrim::asio ALIAS kelvodrim_asio)
target_include_directories(kelvodrim_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(kelvodrim_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(kelvodrim_asio INTERFACE Threads::Threads)

# npm builds the pages (cmake/EmbedPages.cmake) and runs their tests.
find_program(KELVODRIM_NPM npm)
