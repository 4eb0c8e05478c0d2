# Checks that the C++ sources are formatted as .clang-format says (the text tables, *.def, keep one
# row a line and are not checked). Run by CTest as format_check:
#   cmake -DCLANG_FORMAT=/usr/bin/clang-format -DSOURCE_DIR=<checkout> -P tests/format_check.cmake
# To format a file: clang-format -i FILE.
if(NOT CLANG_FORMAT)
    message("format_check: clang-format is not installed, so the formatting is not checked "
            "(scripts/bootstrap installs it)")
    return()
endif()

set(files)
foreach(dir src tests tools bench fuzz assets)
    file(GLOB_RECURSE found ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
endforeach()
list(SORT files)

execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
                RESULT_VARIABLE status ERROR_VARIABLE complaints)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${complaints}\nformat_check: these files are not formatted; "
                        "clang-format -i FILE formats one")
endif()
list(LENGTH files count)
message("format_check: ${count} files formatted")
