# Runs the JUnit 5 console launcher over the Java API's tests, or reports why it cannot, and
# writes one summary line to SUMMARY either way.
#   -DSKIP=<reason> -DSUMMARY=
#   -DJAVA= -DCONSOLE= -DCLASSPATH= -DTEST_JAR= -DLIBRARY_DIR= -DDATA= -DLAYOUT_CHECKER=
#       -DREPORTS= -DSUMMARY=
#       [-DPRELOAD=<sanitizer runtimes, colon-separated>]
cmake_minimum_required(VERSION 3.16)
if(SKIP)
  file(WRITE ${SUMMARY} "skipped: ${SKIP}\n")
  message("JUnit skipped: ${SKIP}")
  return()
endif()
if(PRELOAD)
  # The JVM handles SIGSEGV itself (null checks, safepoints), and what it still holds at exit
  # is its own; an error of ours still ends the run.
  set(ENV{LD_PRELOAD} ${PRELOAD})
  set(ENV{ASAN_OPTIONS} "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0")
endif()
# -Xcheck:jni makes the JVM check every JNI call the library's entries make.
execute_process(
  COMMAND ${JAVA} -Xcheck:jni -Xmx256m -Djava.library.path=${LIBRARY_DIR}
          -Dlumivex.test.data=${DATA} -Dlumivex.test.layoutChecker=${LAYOUT_CHECKER} -jar ${CONSOLE} --disable-banner --details=tree
          --disable-ansi-colors --fail-if-no-tests --reports-dir=${REPORTS}
          --class-path ${CLASSPATH} --scan-class-path ${TEST_JAR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
string(REGEX MATCH "([0-9]+) tests successful" ok "${out}")
set(ok ${CMAKE_MATCH_1})
string(REGEX MATCH "([0-9]+) tests failed" bad "${out}")
set(bad ${CMAKE_MATCH_1})
if(ok STREQUAL "" OR bad STREQUAL "")
  file(WRITE ${SUMMARY} "no JUnit result (exit ${rc})\n")
else()
  file(WRITE ${SUMMARY} "${ok} tests successful, ${bad} tests failed\n")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "JUnit failed (exit ${rc})")
endif()
if(out MATCHES "WARNING in native method")
  message(FATAL_ERROR "-Xcheck:jni found a misuse of JNI (see above)")
endif()
