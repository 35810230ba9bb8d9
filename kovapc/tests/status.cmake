# Runs `kovapc run SCRIPT` and checks its exit status and that standard
# error matches MESSAGE (a regular expression).
execute_process(COMMAND ${KOVAPC} run ${SCRIPT} RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, want ${STATUS}; stderr: ${err}")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "stderr does not match ${MESSAGE}: ${err}")
endif()
