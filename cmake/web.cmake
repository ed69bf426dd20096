# The browser build (`make web`, configured with emcmake in build-web/): the core and the
# web platform compiled to WebAssembly, and the static site around them in build-web/site/:
# the page, the program's .js and .wasm, the printed page's two fonts with their licences,
# the web app manifest and the service worker that keeps it all for use offline.

set(KESTRUN_SITE ${PROJECT_BINARY_DIR}/site)
set(KESTRUN_WEB ${PROJECT_SOURCE_DIR}/src/platform/web)

# The printed page's fonts, copied from Debian's font packages into the site: DejaVu Sans
# Mono (fonts-dejavu-core: the Bitstream Vera licence, free to copy and to ship) and
# Liberation Serif 2 (fonts-liberation2: the SIL Open Font License 1.1, which allows
# shipping it with software, on a web site too, with its licence beside it).
set(KESTRUN_WEB_FIXED_FONT /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
  CACHE FILEPATH "The sans monospaced font of the site's printed page")
set(KESTRUN_WEB_FIXED_LICENSE /usr/share/doc/fonts-dejavu-core/copyright
  CACHE FILEPATH "The licence of the site's monospaced font")
set(KESTRUN_WEB_SERIF_FONT /usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf
  CACHE FILEPATH "The Times-metric serif of the site's printed page")
set(KESTRUN_WEB_SERIF_LICENSE /usr/share/doc/fonts-liberation2/copyright
  CACHE FILEPATH "The licence of the site's serif font")
get_filename_component(KESTRUN_WEB_FIXED_FILE ${KESTRUN_WEB_FIXED_FONT} NAME)
get_filename_component(KESTRUN_WEB_SERIF_FILE ${KESTRUN_WEB_SERIF_FONT} NAME)
get_filename_component(fixed_stem ${KESTRUN_WEB_FIXED_FONT} NAME_WE)
get_filename_component(serif_stem ${KESTRUN_WEB_SERIF_FONT} NAME_WE)
set(fonts ${KESTRUN_SITE}/fonts)
set(site_fonts ${fonts}/${KESTRUN_WEB_FIXED_FILE} ${fonts}/${KESTRUN_WEB_SERIF_FILE}
  ${fonts}/${fixed_stem}-LICENSE.txt ${fonts}/${serif_stem}-LICENSE.txt)
add_custom_command(OUTPUT ${site_fonts}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${fonts}
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRUN_WEB_FIXED_FONT} ${KESTRUN_WEB_SERIF_FONT} ${fonts}
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRUN_WEB_FIXED_LICENSE} ${fonts}/${fixed_stem}-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRUN_WEB_SERIF_LICENSE} ${fonts}/${serif_stem}-LICENSE.txt
  DEPENDS ${KESTRUN_WEB_FIXED_FONT} ${KESTRUN_WEB_SERIF_FONT} ${KESTRUN_WEB_FIXED_LICENSE}
    ${KESTRUN_WEB_SERIF_LICENSE}
  COMMENT "Copying the printed page's fonts into the site")
# Their advances, measured as the native page surfaces measure them.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/web_font_metrics.cpp
  COMMAND kestrun_web_font_metrics ${fonts} fonts ${PROJECT_BINARY_DIR}/web_font_metrics.cpp
  DEPENDS ${site_fonts} kestrun_web_font_metrics
  COMMENT "Measuring the printed page's fonts")

# The program.
add_executable(kestrun_web
  ${KESTRUN_WEB}/print_page.cpp
  ${KESTRUN_WEB}/web_files.cpp
  ${KESTRUN_WEB}/web_keys.cpp
  ${KESTRUN_WEB}/web_main.cpp
  ${KESTRUN_WEB}/web_printer.cpp
  ${KESTRUN_WEB}/web_session.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/window/window_keys.cpp
  ${PROJECT_BINARY_DIR}/web_font_metrics.cpp)
# The window's key table names keys as SDL does; emscripten's own SDL headers give the names.
target_include_directories(kestrun_web PRIVATE ${EMSCRIPTEN_ROOT_PATH}/cache/sysroot/include/SDL)
target_link_libraries(kestrun_web PRIVATE kestrun_core kestrun_pcl kestrun_picture)
set_target_properties(kestrun_web PROPERTIES OUTPUT_NAME kestrun SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${KESTRUN_SITE})
target_link_options(kestrun_web PRIVATE
  # The waits hand the page's thread back to the browser: Asyncify, with room for the
  # program's stack at its deepest wait.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sFILESYSTEM=0
  -sMODULARIZE=1 -sEXPORT_NAME=createKestrun)

# The page.
configure_file(${KESTRUN_WEB}/site/page.css.in ${KESTRUN_SITE}/page.css @ONLY)
set(site_files index.html page.js manifest.webmanifest)
set(site_copies)
foreach(name ${site_files})
  add_custom_command(OUTPUT ${KESTRUN_SITE}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${KESTRUN_WEB}/site/${name} ${KESTRUN_SITE}/${name}
    DEPENDS ${KESTRUN_WEB}/site/${name})
  list(APPEND site_copies ${KESTRUN_SITE}/${name})
endforeach()
add_custom_command(OUTPUT ${KESTRUN_SITE}/kestrun.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/desktop/kestrun.svg ${KESTRUN_SITE}
  DEPENDS ${PROJECT_SOURCE_DIR}/desktop/kestrun.svg)
list(APPEND site_copies ${KESTRUN_SITE}/kestrun.svg)
add_custom_command(OUTPUT ${KESTRUN_SITE}/service-worker.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${KESTRUN_SITE}
    -DTEMPLATE=${KESTRUN_WEB}/site/service-worker.js.in
    -P ${PROJECT_SOURCE_DIR}/cmake/web_service_worker.cmake
  DEPENDS ${site_copies} ${site_fonts} ${KESTRUN_SITE}/page.css kestrun_web
    ${KESTRUN_WEB}/site/service-worker.js.in ${PROJECT_SOURCE_DIR}/cmake/web_service_worker.cmake
  COMMENT "Writing the site's service worker")
add_custom_target(kestrun_site ALL DEPENDS ${KESTRUN_SITE}/service-worker.js)
