# Steps of the package tests, run with cmake -P by ctest (tests/CMakeLists.txt).
#   -DSTEP=install  -DBUILD_DIR= -DPREFIX= -DLIBDIR= -DREADELF= -DSOVERSION= [-DEXTRA_FILES=a,b]
#       installs the build into PREFIX (emptied first) and checks the library's soname
#   -DSTEP=consume  -DFROM=cmake|pkg-config -DPREFIX= -DLIBDIR= -DWORK_DIR= -DGENERATOR=
#       [-DMAKE_PROGRAM=] [-DCXX_COMPILER=] [-DTOOLCHAIN=] [-DCXX_FLAGS=] [-DEMULATOR=]
#       configures this directory's project against PREFIX, builds it and runs it
#   -DSTEP=consume-command  -DPREFIX= -DLIBDIR= -DWORK_DIR= -DCXX_COMPILER= [-DCXX_FLAGS=]
#       [-DEMULATOR=] [-DPKG_CONFIG=]
#       compiles main.cpp with the flags `pkg-config --cflags --libs lumivex` prints, as a
#       Makefile or a shell line would, and runs it with no LD_LIBRARY_PATH
#   -DSTEP=consume-java  -DPREFIX= -DLIBDIR= -DDATADIR= -DWORK_DIR= -DJAVAC= -DJAVA=
#       compiles java/ConsumerMain.java against PREFIX's jar and runs it with PREFIX's libraries
#   -DSTEP=consume-python  -DPREFIX= -DPYTHON_DIR= -DPYTHON= -DWORK_DIR=
#       imports the module from PREFIX/PYTHON_DIR alone and prints the library's version
cmake_minimum_required(VERSION 3.16)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "install")
  string(REPLACE "," ";" EXTRA_FILES "${EXTRA_FILES}")  # more files to expect, comma-separated
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
  foreach(file include/lumivex.h ${LIBDIR}/liblumivex.so ${LIBDIR}/liblumivex.so.${SOVERSION}
          ${LIBDIR}/cmake/lumivex/lumivexConfig.cmake ${LIBDIR}/pkgconfig/lumivex.pc
          ${EXTRA_FILES})
    if(NOT EXISTS ${PREFIX}/${file})
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
  # Programs record the soname, so a 2.x update replaces the file without relinking them.
  run(${READELF} -d ${PREFIX}/${LIBDIR}/liblumivex.so)
  if(NOT run_output MATCHES "\\(SONAME\\)[^\n]*\\[liblumivex\\.so\\.${SOVERSION}\\]")
    message(FATAL_ERROR "soname is not liblumivex.so.${SOVERSION}:\n${run_output}")
  endif()
elseif(STEP STREQUAL "consume")
  set(dir ${WORK_DIR}/${FROM})
  file(REMOVE_RECURSE ${dir})
  set(args -S ${CMAKE_CURRENT_LIST_DIR} -B ${dir} -G ${GENERATOR} -DLUMIVEX_FROM=${FROM}
           -DCMAKE_BUILD_TYPE=Release)
  foreach(pair MAKE_PROGRAM:CMAKE_MAKE_PROGRAM CXX_COMPILER:CMAKE_CXX_COMPILER
          TOOLCHAIN:CMAKE_TOOLCHAIN_FILE)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(${from})
      list(APPEND args -D${to}=${${from}})
    endif()
  endforeach()
  if(CXX_FLAGS)  # the sanitizers of the library's build, whose runtime must come first
    list(APPEND args "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
  endif()
  if(FROM STREQUAL "pkg-config")
    # Only the installed package: no lumivex.pc from the system may stand in for it.
    set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
    unset(ENV{PKG_CONFIG_PATH})
  else()
    # A consumer of the shared library needs no OpenCV development files: any find_package of
    # OpenCV during its configure fails, as on a machine without OpenCV's CMake package.
    list(APPEND args -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_DISABLE_FIND_PACKAGE_OpenCV=ON)
  endif()
  run(${CMAKE_COMMAND} ${args})
  if(FROM STREQUAL "cmake")
    # Found through the prefix's standard layout, and not some other installed copy.
    file(STRINGS ${dir}/CMakeCache.txt found REGEX "^lumivex_DIR:")
    if(NOT found STREQUAL "lumivex_DIR:PATH=${PREFIX}/${LIBDIR}/cmake/lumivex")
      message(FATAL_ERROR "find_package(lumivex) took ${found}")
    endif()
  endif()
  run(${CMAKE_COMMAND} --build ${dir})
  run(${EMULATOR} ${dir}/lumivex_consumer)
  message(STATUS "${run_output}")
elseif(STEP STREQUAL "consume-command")
  set(dir ${WORK_DIR}/pkg-config-command)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  if(NOT PKG_CONFIG)
    set(PKG_CONFIG pkg-config)
  endif()
  run(${PKG_CONFIG} --cflags --libs lumivex)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(extra UNIX_COMMAND "${CXX_FLAGS}")
  run(${CXX_COMPILER} -std=c++11 ${extra} ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${flags}
      -o ${dir}/lumivex_consumer)
  unset(ENV{LD_LIBRARY_PATH})
  run(${EMULATOR} ${dir}/lumivex_consumer)
  message(STATUS "${run_output}")
elseif(STEP STREQUAL "consume-java")
  # Only the prefix: the jar from share/java, the JNI library (and through its run path the
  # library beside it) from the prefix's library directory.
  set(dir ${WORK_DIR}/java)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  set(jar ${PREFIX}/${DATADIR}/java/lumivex.jar)
  run(${JAVAC} -Xlint:all -Werror -cp ${jar} -d ${dir}
      ${CMAKE_CURRENT_LIST_DIR}/java/ConsumerMain.java)
  unset(ENV{LD_LIBRARY_PATH})
  run(${JAVA} -Xcheck:jni -Djava.library.path=${PREFIX}/${LIBDIR} -cp ${dir}:${jar} ConsumerMain)
  message(STATUS "${run_output}")
  # And as a user first runs it: no java.library.path, the JNI library found from the jar's
  # own place in the prefix.
  run(${JAVA} -Xcheck:jni -cp ${dir}:${jar} ConsumerMain)
  message(STATUS "${run_output}")
elseif(STEP STREQUAL "consume-python")
  # PYTHONPATH as the README gives it, from a directory with nothing else to import.
  set(dir ${WORK_DIR}/python)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  unset(ENV{LD_LIBRARY_PATH})
  set(ENV{PYTHONPATH} ${PREFIX}/${PYTHON_DIR})
  execute_process(COMMAND ${PYTHON} -c
                  "import lumivex; print(lumivex.__file__); print(lumivex.version())"
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^${PREFIX}/${PYTHON_DIR}/lumivex")
    message(FATAL_ERROR "import lumivex from ${PREFIX}/${PYTHON_DIR} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${out}")
else()
  message(FATAL_ERROR "STEP is install, consume, consume-java or consume-python")
endif()
