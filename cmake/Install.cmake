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
endif()
if(TARGET mzt-cli)
    install(FILES ${MZT_LINUX}/mzt-cli.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME mzt-cli)
endif()
# Man pages and the changelog go in compressed, as Debian has them; the
# copyright file beside the README.
find_program(MZT_GZIP gzip REQUIRED)
set(MZT_DOC_BUILD ${CMAKE_BINARY_DIR}/doc)
configure_file(${MZT_LINUX}/debian/changelog.in ${MZT_DOC_BUILD}/changelog.in @ONLY)
set(MZT_COMPRESSED)
foreach(program IN ITEMS mzt mzt-cli mzt-sim)
    if(TARGET ${program})
        set(page ${MZT_DOC_BUILD}/${program}.1)
        add_custom_command(OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${MZT_LINUX}/${program}.1 ${page}
            COMMAND ${MZT_GZIP} -9nf ${page}
            DEPENDS ${MZT_LINUX}/${program}.1
            VERBATIM)
        list(APPEND MZT_COMPRESSED ${page}.gz)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endforeach()
add_custom_command(OUTPUT ${MZT_DOC_BUILD}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${MZT_DOC_BUILD}/changelog.in ${MZT_DOC_BUILD}/changelog
    COMMAND ${MZT_GZIP} -9nf ${MZT_DOC_BUILD}/changelog
    DEPENDS ${MZT_DOC_BUILD}/changelog.in
    VERBATIM)
list(APPEND MZT_COMPRESSED ${MZT_DOC_BUILD}/changelog.gz)
add_custom_target(mzt_docs ALL DEPENDS ${MZT_COMPRESSED})
install(FILES ${MZT_DOC_BUILD}/changelog.gz ${MZT_LINUX}/debian/copyright
        DESTINATION ${MZT_INSTALL_DOCDIR})
# The README's pictures, where its links find them.
file(GLOB MZT_README_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/screenshots/*.png)
install(FILES ${MZT_README_PICTURES} DESTINATION ${MZT_INSTALL_DOCDIR}/docs/screenshots)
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
