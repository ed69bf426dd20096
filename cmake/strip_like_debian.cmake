# Part of the install (cmake/install.cmake): a stripped install strips the program and its
# modules as Debian's dh_strip does. CMake's own strip has taken the symbols; the compiler's
# notes (.comment, .note) go too, and the modules keep only the symbols they need.
# KESTRUN_STRIPPED: the files, relative to the prefix; KESTRUN_STRIP: the strip program.
if(CMAKE_INSTALL_DO_STRIP)
  foreach(file ${KESTRUN_STRIPPED})
    set(options --remove-section=.comment --remove-section=.note)
    if(file MATCHES "[.]so$")
      list(APPEND options --strip-unneeded)
    endif()
    execute_process(COMMAND "${KESTRUN_STRIP}" ${options}
      "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
