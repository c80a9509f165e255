# The Debian package of the install rules (scripts/package.sh runs cpack):
# the program, the shipped runtime defaults, the guide, the desktop entry, the
# icon and the udev rule, under /usr.
set(KESTRANA_PACKAGE_MAINTAINER "Kestrana maintainers <kestrana@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrana)
# The build's version with its commit (cmake/KestranaVersion.cmake), so that
# the PCs of a line can be told apart after a few rollouts.
set(CPACK_PACKAGE_VERSION ${KESTRANA_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Touch-panel controller tool: registers, live data, updates and module test")
# Lines of at most 80 characters, as Debian's tools expect.
set(CPACK_PACKAGE_DESCRIPTION
    "Reads and writes the registers of capacitive touch-panel controller chips
through a USB-to-I2C bridge box, shows their raw, difference and noise data
live, updates their firmware and configuration and the bridge's own firmware,
and runs the production module test with its reports.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTRANA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the program links come from dpkg-shlibdeps; beside
# them the fonts of the Chinese texts, which no library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# Help and the folder buttons open through the desktop's xdg-open; the guide
# needs a PDF viewer to open with.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pdf-viewer")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/deb/postinst
    ${PROJECT_SOURCE_DIR}/packaging/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# The changelog Debian's tools expect of a native package: the one entry of
# the version built, dated and named after its commit.
if(KESTRANA_COMMIT)
  set(KESTRANA_CHANGELOG_ENTRY "Built from commit ${KESTRANA_COMMIT}.")
else()
  set(KESTRANA_CHANGELOG_ENTRY "Built outside git from version ${KESTRANA_VERSION}.")
endif()
set(KESTRANA_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/changelog.in ${KESTRANA_CHANGELOG} @ONLY)
# gzip -n: no name or time stamp, so the same build gives the same bytes.
add_custom_command(
  OUTPUT ${KESTRANA_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRANA_CHANGELOG} ${KESTRANA_CHANGELOG}.in-gzip
  COMMAND gzip -9nf ${KESTRANA_CHANGELOG}.in-gzip
  COMMAND ${CMAKE_COMMAND} -E rename ${KESTRANA_CHANGELOG}.in-gzip.gz ${KESTRANA_CHANGELOG}.gz
  DEPENDS ${KESTRANA_CHANGELOG}
  VERBATIM)
add_custom_target(kestrana_changelog ALL DEPENDS ${KESTRANA_CHANGELOG}.gz)
include(GNUInstallDirs)
install(FILES ${KESTRANA_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrana)

include(CPack)
