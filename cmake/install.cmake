# Installed like a Debian program: the binary and its modules, its manual page, the README
# with its pictures and the page it links to, the sample books and an example settings file
# as documentation, and an entry in the desktop menu.
# `make package` turns the same files into a .deb; its Depends are the packages of the shared
# libraries that the binaries link, and the packages of the printed page's two fonts.

install(TARGETS kestrun RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_BINARY_DIR}/kestrun.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
install(FILES docs/title.png docs/menu.png docs/choose.png docs/form.png docs/preview.png
  docs/printed.png docs/faithfulness.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT program)
install(FILES samples/RETADD.DAT samples/MAILADD.DAT samples/kestrun.conf
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT program)
# The terms, machine-readable, and the changelog, compressed as Debian keeps changelogs (the
# package is native: changelog.gz).
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/package/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/package/changelog
  COMMENT "Compressing the changelog")
add_custom_target(kestrun_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
add_dependencies(kestrun_program kestrun_changelog)
install(FILES package/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
# The desktop menu's entry (kestrun --window --desktop) and its icon.
install(FILES desktop/kestrun.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES desktop/kestrun.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)

# A stripped install (the package's) is stripped as Debian strips: besides the symbols, the
# compiler's notes (.comment, .note) go, and the modules keep only the symbols they need.
set(KESTRUN_STRIPPED "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:kestrun>")
get_property(modules GLOBAL PROPERTY KESTRUN_MODULES)
foreach(module ${modules})
  list(APPEND KESTRUN_STRIPPED "${CMAKE_INSTALL_LIBDIR}/kestrun/$<TARGET_FILE_NAME:${module}>")
endforeach()
install(CODE "set(KESTRUN_STRIPPED \"${KESTRUN_STRIPPED}\")
  set(KESTRUN_STRIP \"${CMAKE_STRIP}\")" COMPONENT program)
install(SCRIPT cmake/strip_like_debian.cmake COMPONENT program)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrun)
set(CPACK_PACKAGE_VENDOR "KESTRUN developers")
set(CPACK_PACKAGE_CONTACT "KESTRUN developers <kestrun@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "envelopes from two small address books, on a PCL printer")
set(CPACK_PACKAGE_DESCRIPTION [[
KESTRUN keeps a book of return addresses and a book of mailing addresses in the
text files RETADD.DAT and MAILADD.DAT of the folder it is started from, shows
the chosen envelope on an 80x25 terminal screen and prints it on an HP PCL
printer, into a file, on a network printer or on a CUPS queue.]])
# The package installs where this build was configured to install, so that the module folder
# compiled into the program is the one the package fills.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The printed page's fonts, which the print module finds by family with fontconfig and takes
# no substitute for (another family looks otherwise): a Times-metric serif (Nimbus Roman,
# Liberation Serif, TeX Gyre Termes) and a sans monospaced face (DejaVu Sans Mono, Liberation
# Mono). Each group names the packages that hold one of those families, the preferred first;
# each package of the first also holds the Helvetica-metric sans (Univers) and the Courier in
# all four styles. dpkg-shlibdeps's packages are added to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35 | fonts-liberation2 | fonts-liberation | \
fonts-texgyre, fonts-dejavu-core | fonts-liberation2 | fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
