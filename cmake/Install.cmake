# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` builds from it (run in the build folder).

foreach(program IN ITEMS mzt mzt-cli mzt-sim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

set(MZT_LINUX ${CMAKE_SOURCE_DIR}/resources/linux)
if(TARGET mzt)
    install(FILES ${MZT_LINUX}/mzt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${MZT_LINUX}/icons/mzt.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size IN ITEMS 48 128 256)
        install(FILES ${MZT_LINUX}/icons/mzt-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME mzt.png)
    endforeach()
    install(FILES ${MZT_LINUX}/mzt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET mzt-cli)
    install(FILES ${MZT_LINUX}/mzt-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${MZT_LINUX}/mzt-cli.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME mzt-cli)
endif()
# udev looks for rules in lib/udev/rules.d, whatever the library folder is.
install(FILES ${MZT_LINUX}/60-mzt-bridge.rules DESTINATION lib/udev/rules.d)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${MZT_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/dict/DICT_00.txt
              ${CMAKE_SOURCE_DIR}/resources/dict/DICT_01.txt
        DESTINATION ${MZT_INSTALL_DATADIR}/dict)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mzt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "MZT developers")
set(CPACK_PACKAGE_CONTACT "MZT developers <mzt@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Service and configuration tool for Kestrane monitoring controllers")
# The summary above is the first line of the description; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "MZT talks to a controller over its USB serial bridge: it shows the live\n"
    "state, reads and changes the configuration, reads out the SD card and\n"
    "finds Ethernet-capable devices on the network. mzt-cli is its\n"
    "command-line companion, mzt-sim serves a simulated controller on a\n"
    "pseudo-terminal.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The shared libraries the programs link (Qt 6, libftdi1, libusb and the C++
# runtime) become the package's dependencies, with their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${MZT_LINUX}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
