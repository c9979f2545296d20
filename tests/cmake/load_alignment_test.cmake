# Fails unless every LOAD segment of LIBRARY is aligned to at least MIN_ALIGN bytes, as
# READELF -lW reports the program headers.
#   cmake -DREADELF=... -DLIBRARY=... -DMIN_ALIGN=16384 -P load_alignment_test.cmake
if(NOT EXISTS "${READELF}")
  message(FATAL_ERROR "no readelf to read the program headers with (READELF=${READELF})")
endif()
execute_process(COMMAND "${READELF}" -lW "${LIBRARY}" OUTPUT_VARIABLE headers
                RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} -lW ${LIBRARY} failed: ${errors}")
endif()
string(REGEX MATCHALL "\n[ \t]*LOAD[^\n]*" loads "${headers}")
list(LENGTH loads count)
if(count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} has no LOAD segment:\n${headers}")
endif()
foreach(load IN LISTS loads)
  # The last field of a LOAD line is its alignment, in hexadecimal.
  if(NOT load MATCHES "(0x[0-9a-fA-F]+)[ \t]*$")
    message(FATAL_ERROR "cannot read the alignment of: ${load}")
  endif()
  math(EXPR align "${CMAKE_MATCH_1}")
  if(align LESS MIN_ALIGN)
    message(FATAL_ERROR "${LIBRARY}: a LOAD segment is aligned to ${align} bytes, less than "
                        "${MIN_ALIGN}:${load}")
  endif()
endforeach()
message(STATUS "${LIBRARY}: ${count} LOAD segments, each aligned to at least ${MIN_ALIGN}")
