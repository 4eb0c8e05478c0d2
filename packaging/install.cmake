# Desktop integration: the launcher entry, the AppStream metainfo and the icons, in the usual places
# under the install prefix.
set(NIMBORA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(FILES ${NIMBORA_PACKAGING_DIR}/nimbora-assistant.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${NIMBORA_PACKAGING_DIR}/example.nimbora.Assistant.metainfo.xml
    ${CMAKE_BINARY_DIR}/packaging/example.nimbora.Assistant.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/example.nimbora.Assistant.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size 48 128 256)
    install(FILES ${NIMBORA_PACKAGING_DIR}/icons/nimbora-assistant-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME nimbora-assistant.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/assets/images/about_icon.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/96x96/apps
    RENAME nimbora-assistant.png)

include(${NIMBORA_PACKAGING_DIR}/man_pages.cmake)
