# Runs javadoc over the Java API's sources with every doclint check and fails when it reports
# any warning or error, naming them.
#   cmake -DJAVADOC= -DFLAGS=a;b -DOUTPUT=DIR -DSOURCES=a.java;b.java -P javadoc_check.cmake
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${JAVADOC} ${FLAGS} -d ${OUTPUT} ${SOURCES}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
string(REGEX MATCHALL "[^\n]*: (warning|error): [^\n]*" problems "${all}")
list(LENGTH problems count)
if(NOT status EQUAL 0 OR count GREATER 0)
  string(REPLACE ";" "\n" problems "${problems}")
  message(FATAL_ERROR "javadoc: exit status ${status}, ${count} warning(s) or error(s):\n"
                      "${problems}\n${all}")
endif()
message(STATUS "javadoc: no warnings")
