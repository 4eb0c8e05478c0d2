# The Debian package: `cmake --build --preset default --target package` (or the same target in any
# other configured build directory) writes nimbora-assistant_<version>_<arch>.deb into the build
# directory. It holds what the install rules install: the program, nimbora-cli, the simulators for
# trying the program without cameras, the launcher entry, the icons, the AppStream metainfo and the
# licences.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nimbora-assistant)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nimbora-assistant)
set(CPACK_PACKAGE_VENDOR "Nimbora")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Put network cameras into service on the Nimbora cloud camera service")
set(CPACK_PACKAGE_DESCRIPTION
    "Nimbora Assistant finds the network cameras on the local network, registers them with the
Nimbora cloud camera service and looks after them on site: admin passwords, registration file
backup and restore, the cloud client switch, SD card formatting and quotas, wired and Wi-Fi network
settings and log archives, in English and Japanese. nimbora-cli offers the same for scripts.")
set(CPACK_PACKAGE_CONTACT "Nimbora Assistant developers <assistant@nimbora.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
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
list(JOIN NIMBORA_DEBIAN_RUNTIME_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The desktop's own file dialog (GTK, or the xdg-desktop-portal file chooser where the desktop
# runs the portal), Wayland, the keyring that keeps the sign-in tokens and Qt's translated texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-gtk-platformtheme, qt6-xdgdesktopportal-platformtheme, qt6-wayland, qt6-translations-l10n, gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-desktop-portal")

include(CPack)
