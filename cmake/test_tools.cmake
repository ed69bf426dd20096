# Programs and libraries that tests and benchmarks run, found here so that they run on any
# Debian architecture and wherever the packages put them: the CUPS daemon, its helper
# programs and queue commands, a real IPP Everywhere printer with the private system bus it
# needs, and libfaketime for a fast clock. Each path reaches the code as a definition of the
# interface library kestrun_test_tools, empty when the program was not found; a test that
# needs a missing one says so and skips.
find_program(KESTRUN_CUPSD cupsd DOC "CUPS daemon started privately by the printing tests")
find_program(KESTRUN_LPADMIN lpadmin DOC "makes the private cupsd's queues")
find_program(KESTRUN_CUPSDISABLE cupsdisable DOC "stops a queue of the private cupsd")
find_program(KESTRUN_CUPSREJECT cupsreject DOC "makes a queue of the private cupsd refuse jobs")
find_program(KESTRUN_IPPEVEPRINTER ippeveprinter DOC "an IPP Everywhere printer for the tests")
find_program(KESTRUN_DBUS_DAEMON dbus-daemon DOC "the private system bus of ippeveprinter")
find_program(KESTRUN_CUPS_CONFIG cups-config)
set(KESTRUN_CUPS_SERVERBIN /usr/lib/cups)
if(KESTRUN_CUPS_CONFIG)
  execute_process(COMMAND ${KESTRUN_CUPS_CONFIG} --serverbin
    OUTPUT_VARIABLE KESTRUN_CUPS_SERVERBIN OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
find_library(KESTRUN_FAKETIME_LIBRARY NAMES libfaketime.so.1 PATH_SUFFIXES faketime
  DOC "libfaketime, preloaded to run the program on a fast clock")

set(KESTRUN_TEST_TOOLS CUPSD LPADMIN CUPSDISABLE CUPSREJECT IPPEVEPRINTER DBUS_DAEMON
  FAKETIME_LIBRARY)
add_library(kestrun_test_tools INTERFACE)
foreach(tool ${KESTRUN_TEST_TOOLS})
  if(NOT KESTRUN_${tool})
    set(KESTRUN_${tool} "")
  endif()
  target_compile_definitions(kestrun_test_tools INTERFACE KESTRUN_${tool}="${KESTRUN_${tool}}")
endforeach()
target_compile_definitions(kestrun_test_tools INTERFACE
  KESTRUN_CUPS_SERVERBIN="${KESTRUN_CUPS_SERVERBIN}")
