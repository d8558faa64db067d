# The Debian package: `cpack -G DEB` in the build folder makes koldan-control_<version>_<arch>.deb.
#
# The package holds the ordinary installation (component Unspecified) and the files only a
# package installs (component deb): it always puts the udev rule where udev reads packaged
# rules, whatever prefix the build folder was configured with, adds the desktop autostart
# entry and the Debian documents.

find_program(GZIP_PROGRAM gzip REQUIRED)
set(KOLDAN_PACKAGE_MAINTAINER "Koldan developers <dev@koldan.invalid>" CACHE STRING
    "Maintainer of the Debian package, as in its control file and changelog")

# Compressed copies for /usr/share: reproducible (-n keeps no name and no time stamp).
function(koldan_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()
koldan_gzip(${PROJECT_SOURCE_DIR}/data/koldan-control.1 ${PROJECT_BINARY_DIR}/koldan-control.1.gz)
configure_file(data/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
koldan_gzip(${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
add_custom_target(koldan_compressed_docs ALL
    DEPENDS ${PROJECT_BINARY_DIR}/koldan-control.1.gz ${PROJECT_BINARY_DIR}/changelog.Debian.gz)

# Installed by `cmake --install` and by the package.
install(FILES ${PROJECT_BINARY_DIR}/koldan-control.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/com.arvenic.KoldanControl.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# "Alarm.wav" is installed with the program's data (top CMakeLists.txt), without a
# component of its own, so that the package takes it up.

# Only in the package.
install(FILES data/70-koldan-control.rules DESTINATION /usr/lib/udev/rules.d
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES data/koldan-control-autostart.desktop DESTINATION /etc/xdg/autostart
    RENAME koldan-control.desktop COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES data/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/koldan-control COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES data/deb/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME koldan-control COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME koldan-control)
set(CPACK_PACKAGE_VENDOR Arvenic)
set(CPACK_PACKAGE_CONTACT "${KOLDAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control centre for the Koldan compressor CPU cooler")
# Lines of the extended description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
Runs a Koldan cooling unit, a compressor (vapour-phase) cooler for a PC's
processor, over USB from the desktop and the notification area. It polls the
unit every 3 s and shows its state, temperatures and fans, raises warnings
and, on a fault, shuts the computer down in time; it edits the unit's
settings, composes its front-panel display and watches the host processor's
speed and load.

The package starts the control centre in the tray at every login and lets
the user logged in at the seat open the unit (udev rule).]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run, not linked: the desktop's default viewer opens the logs.
# The history's graphs and file (dpkg-shlibdeps finds them as well; named so that a build
# without shlibdeps still depends on them).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, libqcustomplot2.1-qt6, libsqlite3-0")
# Error reports are mailed through the local sendmail program.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "default-mta | mail-transport-agent")

# The autostart entry lives in /etc: the administrator's edits survive upgrades.
file(WRITE ${PROJECT_BINARY_DIR}/deb-control/conffiles "/etc/xdg/autostart/koldan-control.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/deb-control/conffiles
    ${PROJECT_SOURCE_DIR}/data/deb/postinst
    ${PROJECT_SOURCE_DIR}/data/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
