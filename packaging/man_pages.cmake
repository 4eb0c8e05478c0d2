# The manual pages of nimbora-assistant and nimbora-cli, made by help2man from the programs' own
# --help and --version (and, for nimbora-cli, every command's help page) after each build, so they
# never drift from what the programs say. Installed gzipped into man1.
find_program(NIMBORA_HELP2MAN help2man)
find_program(NIMBORA_GZIP gzip)
if(NOT NIMBORA_HELP2MAN OR NOT NIMBORA_GZIP)
    message(WARNING "help2man or gzip not found (scripts/bootstrap installs them): no manual pages")
    return()
endif()

set(NIMBORA_MAN_DIR ${CMAKE_BINARY_DIR}/packaging/man)
file(MAKE_DIRECTORY ${NIMBORA_MAN_DIR})
set(NIMBORA_MAN_PAGES)

add_custom_command(OUTPUT ${NIMBORA_MAN_DIR}/nimbora-cli-commands.h2m
    COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:nimbora-cli>
        -DOUTPUT=${NIMBORA_MAN_DIR}/nimbora-cli-commands.h2m
        -P ${NIMBORA_PACKAGING_DIR}/man_commands.cmake
    DEPENDS nimbora-cli ${NIMBORA_PACKAGING_DIR}/man_commands.cmake
    COMMENT "Collecting nimbora-cli's command pages")

foreach(program nimbora-assistant nimbora-cli)
    set(includes --include ${NIMBORA_PACKAGING_DIR}/man/${program}.h2m)
    set(depends ${program} ${NIMBORA_PACKAGING_DIR}/man/${program}.h2m)
    if(program STREQUAL nimbora-cli)
        list(APPEND includes --include ${NIMBORA_MAN_DIR}/nimbora-cli-commands.h2m)
        list(APPEND depends ${NIMBORA_MAN_DIR}/nimbora-cli-commands.h2m)
    endif()
    add_custom_command(OUTPUT ${NIMBORA_MAN_DIR}/${program}.1.gz
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1797292800 LC_ALL=C.UTF-8
            ${NIMBORA_HELP2MAN} --no-info --section 1 --manual "User Commands"
            --source "Nimbora Assistant ${PROJECT_VERSION}" ${includes}
            --output ${NIMBORA_MAN_DIR}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND ${NIMBORA_GZIP} -9nf ${NIMBORA_MAN_DIR}/${program}.1
        DEPENDS ${depends}
        COMMENT "Manual page of ${program}")
    list(APPEND NIMBORA_MAN_PAGES ${NIMBORA_MAN_DIR}/${program}.1.gz)
endforeach()

add_custom_target(nimbora-man-pages ALL DEPENDS ${NIMBORA_MAN_PAGES})
install(FILES ${NIMBORA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
