# Packs the page build into the executable: kelvodrim::assets (the embedded asset table).
# With KELVODRIM_BUILD_PAGES (the default), Vite builds the pages into the build folder whenever a
# page source changes; without it, an existing page build is packed as it is: ui/dist, or the
# folder KELVODRIM_PAGE_BUILD names (another build's ui-dist: the sanitizer trees take the main
# build's). Either way a missing tool or page build stops the configure: the program never starts
# without its pages. The folder packed is the target's KELVODRIM_PAGE_BUILD property, for the
# tests that load the same pages.

option(KELVODRIM_BUILD_PAGES "Build the pages with npm when their sources change" ON)
set(KELVODRIM_PAGE_BUILD "" CACHE PATH
    "Without KELVODRIM_BUILD_PAGES: the page build to pack (default: ui/dist)")
pkg_check_modules(KELVODRIM_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

add_executable(kelvodrim_pack_pages ${CMAKE_CURRENT_LIST_DIR}/pack_pages.cpp)
target_link_libraries(kelvodrim_pack_pages PRIVATE PkgConfig::KELVODRIM_BROTLIENC OpenSSL::Crypto)

set(_ui ${PROJECT_SOURCE_DIR}/ui)
set(_generated ${PROJECT_BINARY_DIR}/generated)
set(_assets_cpp ${_generated}/embedded_assets.cpp)
file(MAKE_DIRECTORY ${_generated})

if(KELVODRIM_BUILD_PAGES)
  if(NOT KELVODRIM_NPM)
    message(FATAL_ERROR "npm is needed to build the pages: run scripts/deps.sh, or build ui/dist "
                        "elsewhere and configure with -DKELVODRIM_BUILD_PAGES=OFF.")
  endif()
  if(NOT EXISTS ${_ui}/node_modules/.bin/vite)
    message(FATAL_ERROR "The pages' npm packages are not installed (no ui/node_modules): "
                        "run scripts/deps.sh (npm ci in ui/).")
  endif()
  set(_dist ${PROJECT_BINARY_DIR}/ui-dist)
  file(GLOB_RECURSE _page_sources CONFIGURE_DEPENDS
       ${_ui}/src/*.ts ${_ui}/src/*.tsx ${_ui}/src/*.css ${_ui}/public/*)
  list(FILTER _page_sources EXCLUDE REGEX "\\.test\\.tsx?$")
  set(_page_inputs ${_page_sources})
  foreach(f index.html package.json package-lock.json vite.config.ts tailwind.config.ts
            postcss.config.js tsconfig.json tsconfig.app.json)
    list(APPEND _page_inputs ${_ui}/${f})
  endforeach()
  add_custom_command(
    OUTPUT ${_dist}/index.html
    COMMAND ${KELVODRIM_NPM} run --silent build -- --outDir ${_dist} --emptyOutDir
    WORKING_DIRECTORY ${_ui}
    DEPENDS ${_page_inputs}
    COMMENT "Building the pages with Vite"
    VERBATIM)
else()
  set(_dist ${_ui}/dist)
  if(KELVODRIM_PAGE_BUILD)
    set(_dist ${KELVODRIM_PAGE_BUILD})
  endif()
  if(NOT EXISTS ${_dist}/index.html)
    message(FATAL_ERROR "KELVODRIM_BUILD_PAGES is OFF but there is no page build to pack "
                        "(${_dist}/index.html): run `npm run build --prefix ui` first, or name "
                        "one with KELVODRIM_PAGE_BUILD.")
  endif()
  file(GLOB _dist_files CONFIGURE_DEPENDS ${_dist}/index.html ${_dist}/assets/*)
endif()

add_custom_command(
  OUTPUT ${_assets_cpp}
  COMMAND kelvodrim_pack_pages ${_dist} ${_assets_cpp}
  DEPENDS kelvodrim_pack_pages ${_dist}/index.html ${_dist_files}
  COMMENT "Packing the pages into the executable"
  VERBATIM)

kelvodrim_module(assets SOURCES ${_assets_cpp} PUBLIC_LIBS kelvodrim::shell)
set_target_properties(kelvodrim_assets PROPERTIES KELVODRIM_PAGE_BUILD ${_dist})
