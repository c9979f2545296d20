# A host program that is not built with the sanitizers (a JVM, the Python interpreter,
# gst-launch-1.0) can load the sanitized library only with the sanitizer runtimes loaded first.
# lumivex_sanitizer_preload(<out> <missing>) sets <out> to the LD_PRELOAD value for this build's
# sanitizers (AddressSanitizer, UndefinedBehaviorSanitizer; colon-separated, empty when neither
# is on) and <missing> to the first runtime the compiler does not have ("libasan.so"), or empty.
function(lumivex_sanitizer_preload out missing)
  set(preload "")
  set(absent "")
  foreach(sanitizer address:asan undefined:ubsan)
    string(REPLACE ":" ";" pair ${sanitizer})
    list(GET pair 0 flag)
    list(GET pair 1 runtime)
    if(LUMIVEX_SANITIZE MATCHES ${flag})
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.so
                      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT EXISTS "${path}" AND NOT absent)
        set(absent lib${runtime}.so)
      endif()
      list(APPEND preload ${path})
    endif()
  endforeach()
  string(REPLACE ";" ":" preload "${preload}")
  set(${out} "${preload}" PARENT_SCOPE)
  set(${missing} "${absent}" PARENT_SCOPE)
endfunction()
