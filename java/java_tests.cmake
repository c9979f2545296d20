# The JUnit 5 tests of the Java API, run by CTest as Java.JUnit (label java) in the host builds
# where a JVM can load the library: the plain ones, and the AddressSanitizer build with the
# sanitizer runtimes preloaded into the JVM (which must keep its own SIGSEGV handling, and whose
# own allocations at exit are not leaks of ours). Not in the cross builds (no JVM for the target
# here) nor under ThreadSanitizer (it cannot see the JVM's own synchronisation, Java atomics and
# monitors, so one object's calls from two threads, taken in turn, would read as races). There Java.JUnit reports itself skipped, with the reason.
# Either way it writes one line to java-tests.txt in the build tree for scripts/test's summary.
set(lumivex_java_summary ${CMAKE_BINARY_DIR}/java-tests.txt)
find_file(LUMIVEX_JUNIT_CONSOLE junit-platform-console-standalone.jar PATHS /usr/share/java)
set(skip_reason "")
if(CMAKE_CROSSCOMPILING)
  set(skip_reason "cross build: no JVM for ${CMAKE_SYSTEM_PROCESSOR} here")
elseif(LUMIVEX_SANITIZE MATCHES "thread")
  set(skip_reason "ThreadSanitizer build: it cannot see the JVM's synchronisation")
elseif(NOT Java_JAVA_EXECUTABLE)
  set(skip_reason "no java launcher found")
elseif(NOT LUMIVEX_JUNIT_CONSOLE)
  set(skip_reason "JUnit 5 not found (Debian package junit5)")
endif()
set(run_junit ${CMAKE_CURRENT_SOURCE_DIR}/src/test/run_junit.cmake)
lumivex_sanitizer_preload(preload missing_runtime)
if(missing_runtime AND NOT skip_reason)
  set(skip_reason "sanitizer build: no ${missing_runtime} to preload into the JVM")
endif()
if(skip_reason)
  add_test(NAME Java.JUnit COMMAND ${CMAKE_COMMAND} "-DSKIP=${skip_reason}"
                                   -DSUMMARY=${lumivex_java_summary} -P ${run_junit})
  set_tests_properties(Java.JUnit PROPERTIES LABELS java SKIP_REGULAR_EXPRESSION "JUnit skipped")
  return()
endif()

# The reference: a real photo frame put through the C++ API, its digests written beside the
# frame for the Java tests to match.
find_package(ZLIB REQUIRED)
add_executable(java_reference_frames ${CMAKE_CURRENT_SOURCE_DIR}/src/test/cpp/reference_frames.cpp)
target_include_directories(java_reference_frames PRIVATE ${PROJECT_SOURCE_DIR}/tests/api)
target_compile_definitions(java_reference_frames PRIVATE LUMIVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(java_reference_frames PRIVATE lumivex ZLIB::ZLIB)
# The native side's verdict on NV21 calls, each in a child process, for the layout tests.
add_executable(java_layout_checker ${CMAKE_CURRENT_SOURCE_DIR}/src/test/cpp/layout_checker.cpp)
target_link_libraries(java_layout_checker PRIVATE lumivex)
set(java_test_data ${CMAKE_BINARY_DIR}/java-test-data)
add_test(NAME Java.ReferenceFrames COMMAND java_reference_frames ${java_test_data})
set_tests_properties(Java.ReferenceFrames PROPERTIES FIXTURES_SETUP lumivex_java_frames
                     LABELS java)

file(GLOB lumivex_java_test_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/src/test/java/com/orvan/lumivex/*.java)
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 -Xlint:all -Werror)
add_jar(lumivex_java_tests SOURCES ${lumivex_java_test_sources}
        INCLUDE_JARS lumivex_java ${LUMIVEX_JUNIT_CONSOLE} OUTPUT_NAME lumivex-tests)
add_dependencies(lumivex_java_tests lumivex_jni)
get_target_property(lumivex_jar lumivex_java JAR_FILE)
get_target_property(lumivex_tests_jar lumivex_java_tests JAR_FILE)
add_test(NAME Java.JUnit
         COMMAND ${CMAKE_COMMAND} -DJAVA=${Java_JAVA_EXECUTABLE} -DCONSOLE=${LUMIVEX_JUNIT_CONSOLE}
                 "-DCLASSPATH=${lumivex_jar}:${lumivex_tests_jar}" -DTEST_JAR=${lumivex_tests_jar}
                 -DLIBRARY_DIR=$<TARGET_FILE_DIR:lumivex_jni> -DDATA=${java_test_data}
                 -DLAYOUT_CHECKER=$<TARGET_FILE:java_layout_checker>
                 -DREPORTS=${CMAKE_BINARY_DIR}/java-test-reports
                 -DSUMMARY=${lumivex_java_summary} "-DPRELOAD=${preload}" -P ${run_junit})
set_tests_properties(Java.JUnit PROPERTIES FIXTURES_REQUIRED lumivex_java_frames LABELS java
                     TIMEOUT 600)
