# The Debian packages: `cmake --build --preset default --target package` (or the same target in
# any other configured build directory) writes into the build directory
#   nimbora-assistant_<version>_<arch>.deb             the user's package: the program, nimbora-cli,
#                                                      their manual pages, the launcher entry, the
#                                                      icons, the AppStream metainfo, the licences
#   nimbora-assistant-simulators_<version>_<arch>.deb  the simulated cameras and cloud, for trying
#                                                      the program and for support (component
#                                                      "simulators" of the install rules)
# lintian checks both (tests/integration/test_package.cpp); packaging/lintian-overrides holds the
# reason for each warning kept.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
foreach(component assistant simulators)
    set(package nimbora-assistant)
    if(NOT component STREQUAL assistant)
        set(package nimbora-assistant-${component})
    endif()
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides/${package})
        install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides/${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
    endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nimbora-assistant)
set(CPACK_PACKAGE_VENDOR "Nimbora")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description starts with its own synopsis line (CPack would put one shared summary,
# CPACK_PACKAGE_DESCRIPTION_SUMMARY, before every package's description: it is left unset).
set(NIMBORA_PACKAGE_SUMMARY "Put network cameras into service on the Nimbora cloud camera service")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Nimbora Assistant finds the network cameras on the local network, registers
them with the Nimbora cloud camera service and looks after them on site: admin
passwords, registration file backup and restore, the cloud client switch, SD
card formatting and quotas, wired and Wi-Fi network settings and log archives,
in English and Japanese. nimbora-cli offers the same for scripts.")
set(CPACK_PACKAGE_CONTACT "Nimbora Assistant developers <assistant@nimbora.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL assistant simulators)
set(CPACK_DEBIAN_ASSISTANT_PACKAGE_NAME nimbora-assistant)
set(CPACK_DEBIAN_SIMULATORS_PACKAGE_NAME nimbora-assistant-simulators)
set(CPACK_COMPONENT_ASSISTANT_DESCRIPTION
    "${NIMBORA_PACKAGE_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENT_SIMULATORS_DESCRIPTION
    "Simulated network cameras and cloud service for Nimbora Assistant
The simulators behave as the program expects real cameras (WS-Discovery, the
local HTTP API, the cloud agent) and the cloud camera service (OAuth, REST over
HTTPS) to behave, and can be told to misbehave. They let one try Nimbora
Assistant and nimbora-cli without cameras, and help support reproduce a site.
They are installed in /usr/libexec/nimbora-assistant.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries (Qt, QCoro, QtKeychain, zlib) are found by dpkg-shlibdeps; what the
# program loads at run time by name is listed here: the Qt Quick modules its views import, the
# platform plugins, Qt's own texts for its controls and fonts that hold Japanese.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(NIMBORA_DEBIAN_RUNTIME_DEPENDS
    qml6-module-qtqml
    qml6-module-qtqml-models
    qml6-module-qtqml-workerscript
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-templates
    qml6-module-qtquick-layouts
    qml6-module-qtquick-window
    qml6-module-qtquick-dialogs
    qml6-module-qtcore
    qml6-module-qt-labs-folderlistmodel
    qt6-qpa-plugins
    libqt6svg6
    "fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic")
# libcrypto is loaded at its first use, not linked, so dpkg-shlibdeps does not see it in the
# programs: the package that holds the library the build found (libssl3 on Debian 12).
get_filename_component(NIMBORA_LIBCRYPTO_FILE ${OPENSSL_CRYPTO_LIBRARY} REALPATH)
execute_process(COMMAND dpkg-query --search ${NIMBORA_LIBCRYPTO_FILE}
    OUTPUT_VARIABLE NIMBORA_LIBCRYPTO_PACKAGE ERROR_QUIET)
string(REGEX MATCH "^[^:, ]+" NIMBORA_LIBCRYPTO_PACKAGE "${NIMBORA_LIBCRYPTO_PACKAGE}")
if(NOT NIMBORA_LIBCRYPTO_PACKAGE)
    set(NIMBORA_LIBCRYPTO_PACKAGE libssl3)
endif()
list(APPEND NIMBORA_DEBIAN_RUNTIME_DEPENDS ${NIMBORA_LIBCRYPTO_PACKAGE})
list(JOIN NIMBORA_DEBIAN_RUNTIME_DEPENDS ", " CPACK_DEBIAN_ASSISTANT_PACKAGE_DEPENDS)
# The simulators link Qt Core and Network and libcrypto (found by dpkg-shlibdeps) and load it too.
set(CPACK_DEBIAN_SIMULATORS_PACKAGE_DEPENDS ${NIMBORA_LIBCRYPTO_PACKAGE})
# The desktop's own file dialog (GTK, or the xdg-desktop-portal file chooser where the desktop
# runs the portal), Wayland, the keyring that keeps the sign-in tokens and Qt's translated texts.
set(CPACK_DEBIAN_ASSISTANT_PACKAGE_RECOMMENDS
    "qt6-gtk-platformtheme, qt6-xdgdesktopportal-platformtheme, qt6-wayland, qt6-translations-l10n, gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_ASSISTANT_PACKAGE_SUGGESTS "xdg-desktop-portal")

include(CPack)
