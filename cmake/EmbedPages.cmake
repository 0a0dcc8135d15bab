# Packs the page build into the executable: kelvodrim::assets (the embedded asset table).
# With KELVODRIM_BUILD_PAGES, Vite builds the pages into the build folder whenever a page
# source changes; without it, or when ui/ has no package.json yet, ui/dist is packed as it is
# (or a placeholder page when there is none).

option(KELVODRIM_BUILD_PAGES "Build the pages with npm when their sources change" ON)
pkg_check_modules(KELVODRIM_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

add_executable(kelvodrim_pack_pages ${CMAKE_CURRENT_LIST_DIR}/pack_pages.cpp)
target_compile_features(kelvodrim_pack_pages PRIVATE cxx_std_20)
target_link_libraries(kelvodrim_pack_pages PRIVATE PkgConfig::KELVODRIM_BROTLIENC OpenSSL::Crypto)

set(_ui ${PROJECT_SOURCE_DIR}/ui)
set(_generated ${PROJECT_BINARY_DIR}/generated)
set(_assets_cpp ${_generated}/embedded_assets.cpp)
file(MAKE_DIRECTORY ${_generated})

find_program(KELVODRIM_NPM npm)
if(KELVODRIM_BUILD_PAGES AND EXISTS ${_ui}/package.json AND KELVODRIM_NPM)
  set(_dist ${PROJECT_BINARY_DIR}/ui-dist)
  file(GLOB_RECURSE _page_sources CONFIGURE_DEPENDS
       ${_ui}/src/*.ts ${_ui}/src/*.tsx ${_ui}/src/*.css ${_ui}/public/*)
  list(FILTER _page_sources EXCLUDE REGEX "\\.test\\.tsx?$")
  set(_page_inputs ${_page_sources})
  foreach(f index.html package.json package-lock.json vite.config.ts tailwind.config.ts
            postcss.config.js tsconfig.json tsconfig.app.json)
    if(EXISTS ${_ui}/${f})
      list(APPEND _page_inputs ${_ui}/${f})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${_dist}/index.html
    COMMAND ${KELVODRIM_NPM} run --silent build -- --outDir ${_dist} --emptyOutDir
    WORKING_DIRECTORY ${_ui}
    DEPENDS ${_page_inputs}
    COMMENT "Building the pages with Vite"
    VERBATIM)
elseif(EXISTS ${_ui}/dist/index.html)
  set(_dist ${_ui}/dist)
  file(GLOB _dist_files CONFIGURE_DEPENDS ${_dist}/index.html ${_dist}/assets/*)
else()
  # Nothing built yet: a tiny page so the program still starts.
  set(_dist ${_generated}/placeholder-dist)
  file(WRITE ${_dist}/index.html
       "<!doctype html><html><head><meta charset=\"UTF-8\"><title>Kelvodrim</title>"
       "<script type=\"module\" src=\"/assets/index.js\"></script></head>"
       "<body><div id=\"root\"></div></body></html>\n")
  file(WRITE ${_dist}/assets/index.js
       "document.getElementById('root').textContent = 'Kelvodrim';\n")
  file(WRITE ${_dist}/assets/index.css "body{font-family:sans-serif}\n")
  file(GLOB _dist_files ${_dist}/index.html ${_dist}/assets/*)
endif()

add_custom_command(
  OUTPUT ${_assets_cpp}
  COMMAND kelvodrim_pack_pages ${_dist} ${_assets_cpp}
  DEPENDS kelvodrim_pack_pages ${_dist}/index.html ${_dist_files}
  COMMENT "Packing the pages into the executable"
  VERBATIM)

kelvodrim_module(assets SOURCES ${_assets_cpp} PUBLIC_LIBS kelvodrim::shell)
