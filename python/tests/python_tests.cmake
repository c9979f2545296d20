# The row passes of enhance against their scalar references (label python): every build.
add_executable(python_pixel_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/photo_pixels_test.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/photo_pixels.cpp)
target_include_directories(python_pixel_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                           ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(python_pixel_tests PRIVATE GTest::gtest_main)
add_test(NAME Python.PixelRows COMMAND python_pixel_tests)
set_tests_properties(Python.PixelRows PROPERTIES LABELS python)

# The module's pytest suite, run by CTest as Python.pytest (label python) in the host builds:
# the plain ones, and the AddressSanitizer build with the sanitizer runtimes preloaded into the
# interpreter (whose own allocations at exit are not leaks of ours). Not under ThreadSanitizer:
# it cannot see the interpreter's own synchronisation (the GIL), so it reports itself skipped.
# pytest exits 5 when it collects no test, which CTest counts as a failure like any other.
if(LUMIVEX_SANITIZE MATCHES "thread")
  add_test(NAME Python.pytest COMMAND ${CMAKE_COMMAND} -E echo
                "pytest skipped: ThreadSanitizer cannot see the interpreter's synchronisation")
  set_tests_properties(Python.pytest PROPERTIES LABELS python SKIP_REGULAR_EXPRESSION
                       "pytest skipped")
  return()
endif()
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest, PIL"
                RESULT_VARIABLE pytest_missing OUTPUT_QUIET ERROR_QUIET)
if(pytest_missing OR NOT TARGET lumivex_tool)
  add_test(NAME Python.pytest COMMAND ${CMAKE_COMMAND} -E echo
                "pytest skipped: needs pytest and PIL (python3-pytest python3-pil) and the tool")
  set_tests_properties(Python.pytest PROPERTIES LABELS python SKIP_REGULAR_EXPRESSION
                       "pytest skipped")
  return()
endif()

# The C++ side of the sequence tests: a clip through each front end, outputs to a file.
add_executable(python_reference_clip ${CMAKE_CURRENT_SOURCE_DIR}/tests/reference_clip.cpp)
target_link_libraries(python_reference_clip PRIVATE lumivex)

set(environment
    "PYTHONPATH=$<TARGET_FILE_DIR:lumivex_python>"
    "LUMIVEX_TOOL=$<TARGET_FILE:lumivex_tool>"
    "LUMIVEX_REFERENCE_CLIP=$<TARGET_FILE:python_reference_clip>"
    "LUMIVEX_SAMPLES=${PROJECT_SOURCE_DIR}/samples"
    "PYTHONDONTWRITEBYTECODE=1")
lumivex_sanitizer_preload(preload missing_runtime)
if(preload)
  # The tool and the reference are sanitized programs of their own: the preload is for the
  # interpreter, and leaks are checked in the C++ tests, not in the interpreter's exit.
  list(APPEND environment "LD_PRELOAD=${preload}" "ASAN_OPTIONS=detect_leaks=0")
endif()
add_test(NAME Python.pytest
         COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider
                 ${CMAKE_CURRENT_SOURCE_DIR}/tests)
set_tests_properties(Python.pytest PROPERTIES LABELS python TIMEOUT 600
                     ENVIRONMENT "${environment}")
