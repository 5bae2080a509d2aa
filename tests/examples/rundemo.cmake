# Runs the demo with --script SCRIPT --screenshot SCREENSHOT. EXPECTED is
# "success" (exit status 0 and a PNG file written) or "failure" (a non-zero
# status, no file, and a message on stderr).
file(REMOVE "${SCREENSHOT}")
execute_process(
    COMMAND "${DEMO}" --script "${SCRIPT}" --screenshot "${SCREENSHOT}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors
)

if(EXPECTED STREQUAL "success")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the demo exited with ${status}:\n${errors}")
    endif()
    if(NOT EXISTS "${SCREENSHOT}")
        message(FATAL_ERROR "the demo exited with 0 but wrote no ${SCREENSHOT}")
    endif()
    file(READ "${SCREENSHOT}" signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        message(FATAL_ERROR "${SCREENSHOT} is not a PNG file (starts with ${signature})")
    endif()
else()
    if(status EQUAL 0)
        message(FATAL_ERROR "the demo reported success")
    endif()
    if(EXISTS "${SCREENSHOT}")
        message(FATAL_ERROR "the demo failed but left ${SCREENSHOT}")
    endif()
    if(NOT errors MATCHES "zolvantcl-demo: cannot")
        message(FATAL_ERROR "the demo failed without saying why:\n${errors}")
    endif()
endif()
