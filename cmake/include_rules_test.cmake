# Shows that include_rules.cmake catches what it is for: on a copy of src with one include added
# that breaks a rule (given as BAD_FILE, BAD_INCLUDE), the check must fail and name the file and
# line; on the copy without it, the check must pass. Run as
#   cmake -DSOURCE_DIR=src -DWORK_DIR=dir -DBAD_FILE=path -DBAD_INCLUDE=header -P this file
set(rules ${CMAKE_CURRENT_LIST_DIR}/include_rules.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR}/src)

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/src -P ${rules}
                RESULT_VARIABLE clean_result OUTPUT_VARIABLE clean_output ERROR_VARIABLE clean_output)
if(NOT clean_result EQUAL 0)
  message(FATAL_ERROR "the unchanged sources fail the check:\n${clean_output}")
endif()

file(READ ${WORK_DIR}/src/${BAD_FILE} text)
string(REGEX MATCHALL "\n" line_ends "${text}")
list(LENGTH line_ends count)
math(EXPR bad_line "${count} + 1") # the files end with a line end
file(APPEND ${WORK_DIR}/src/${BAD_FILE} "#include \"${BAD_INCLUDE}\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/src -P ${rules}
                RESULT_VARIABLE bad_result OUTPUT_VARIABLE bad_output ERROR_VARIABLE bad_output)
if(bad_result EQUAL 0)
  message(FATAL_ERROR "${BAD_FILE} including ${BAD_INCLUDE} passed the check")
endif()
string(FIND "${bad_output}" "src/${BAD_FILE}:${bad_line}:" named)
if(named EQUAL -1)
  message(FATAL_ERROR "the check failed without naming src/${BAD_FILE}:${bad_line}:\n${bad_output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
