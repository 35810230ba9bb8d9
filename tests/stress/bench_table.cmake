# Runs `kovapc bench` and shows its table; fails when the bench cannot run
# its scenarios (status 2) or a target is missed (status 1).
execute_process(COMMAND ${KOVAPC} bench RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kovapc bench ended with status ${rc}")
endif()
if(NOT out MATCHES "deepest use of the pop-up stack")
  message(FATAL_ERROR "kovapc bench printed no table")
endif()
