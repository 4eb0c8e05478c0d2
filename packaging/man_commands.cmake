# Writes help2man's include file with a COMMANDS section for nimbora-cli: each command's own help
# page (nimbora-cli help COMMAND) as it stands, so the manual page says what the program says.
#   cmake -DCLI=path/to/nimbora-cli -DOUTPUT=commands.h2m -P man_commands.cmake
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE overview RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CLI} --help failed: ${status}")
endif()
if(NOT overview MATCHES "\nCommands:\n(.*)\n\nRun ")
    message(FATAL_ERROR "${CLI} --help lists no commands")
endif()
string(REPLACE "\n" ";" table "${CMAKE_MATCH_1}")

# Text as roff takes it between .nf and .fi: backslashes, minus signs and leading dots escaped.
function(roff text result)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(content "[COMMANDS]\nEach command prints its page with \\fBnimbora\\-cli\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR.\n")
foreach(line IN LISTS table)
    if(line MATCHES "^  ([a-z]+)  ")
        set(name ${CMAKE_MATCH_1})
        execute_process(COMMAND ${CLI} help ${name} OUTPUT_VARIABLE page RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${CLI} help ${name} failed: ${status}")
        endif()
        roff("${page}" page)
        string(APPEND content ".SS ${name}\n.nf\n${page}.fi\n")
    endif()
endforeach()
file(WRITE ${OUTPUT} "${content}")
