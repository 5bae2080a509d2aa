# Runs the demo with --script SCRIPT, which kills it, its settings under
# CONFIG, and checks that the history it saved holds the script's first
# command.
file(REMOVE_RECURSE "${CONFIG}")
file(MAKE_DIRECTORY "${CONFIG}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${CONFIG} "${DEMO}" --script "${SCRIPT}" --screenshot "${CONFIG}/never.png"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors
)
if(status EQUAL 0)
    message(FATAL_ERROR "the demo was not killed:\n${errors}")
endif()
set(settings "${CONFIG}/zolvanTcl/zolvantcl-demo.conf")
if(NOT EXISTS "${settings}")
    message(FATAL_ERROR "the killed demo saved no settings (${status}):\n${errors}")
endif()
file(READ "${settings}" saved)
if(NOT saved MATCHES "set kept")
    message(FATAL_ERROR "the killed demo's history lacks its first command:\n${saved}")
endif()
