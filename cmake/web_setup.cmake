# What the browser build needs before the libraries it shares with the native one are
# defined: C++ exceptions (the core ends the program with one), and the tools that it runs
# while it builds, programs of the native build (`make web` builds them there first) run on
# the build machine as they are.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
set(KESTRUN_HOST_BUILD "" CACHE PATH "The native build folder whose tools the browser build runs")
if(NOT EXISTS "${KESTRUN_HOST_BUILD}/kestrun_font_gen")
  message(FATAL_ERROR "KESTRUN_HOST_BUILD must name a native build folder with its tools built "
    "(`make web` does that)")
endif()
foreach(tool kestrun_font_gen kestrun_web_font_metrics)
  add_executable(${tool} IMPORTED)
  # A cross build runs a program of its own through an emulator; these are the build
  # machine's own, so the "emulator" only runs them.
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION "${KESTRUN_HOST_BUILD}/${tool}"
    CROSSCOMPILING_EMULATOR env)
endforeach()
