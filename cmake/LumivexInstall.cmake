# What `cmake --install` puts under the prefix, for integrators:
#   lib/liblumivex.so.2.6.1 (+ .so.2, .so)   the library (its install rule is in src/)
#   include/lumivex.h                        the public header, the only one
#   bin/lumivex                              the command-line tool, when this build has it
#   lib/cmake/lumivex/                       find_package(lumivex) -> lumivex::lumivex
#   lib/pkgconfig/lumivex.pc                 pkg-config --cflags --libs lumivex
# Every path is relative to the prefix, so `cmake --install <build> --prefix <dir>` gives a
# working package anywhere. Included after every target of the build exists.
include(CMakePackageConfigHelpers)

set(LUMIVEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lumivex)

install(FILES ${PROJECT_SOURCE_DIR}/include/lumivex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The tool is built from tools/ when it is there; its rpath finds the library beside it.
if(TARGET lumivex_tool)
  get_target_property(tool_rpath lumivex_tool INSTALL_RPATH)
  if(NOT tool_rpath)
    file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set_target_properties(lumivex_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
  install(TARGETS lumivex_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# CMake package. The shared library links OpenCV privately: a program that uses it links
# liblumivex.so alone, and the package asks for no OpenCV. A static library would carry
# OpenCV's libraries into the program's link, so for that build the package finds them first
# (or, without an OpenCV package, as on Debian multiarch cross builds, recreates the imported
# targets this build made, from the same files).
get_target_property(lumivex_library_type lumivex TYPE)
if(lumivex_library_type STREQUAL "STATIC_LIBRARY")
  set(LUMIVEX_PACKAGE_NEEDS_OPENCV ON)
else()
  set(LUMIVEX_PACKAGE_NEEDS_OPENCV OFF)
endif()
set(LUMIVEX_OPENCV_TARGETS "")
if(NOT LUMIVEX_OPENCV_PACKAGE)
  foreach(module core imgproc)
    string(APPEND LUMIVEX_OPENCV_TARGETS
           "    if(NOT TARGET opencv_${module})\n"
           "      add_library(opencv_${module} SHARED IMPORTED)\n"
           "      set_target_properties(opencv_${module} PROPERTIES\n"
           "                            IMPORTED_LOCATION \"${OpenCV_${module}_LIBRARY}\")\n"
           "    endif()\n")
  endforeach()
endif()
install(EXPORT lumivexTargets NAMESPACE lumivex:: DESTINATION ${LUMIVEX_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lumivexConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/lumivexConfig.cmake
                              INSTALL_DESTINATION ${LUMIVEX_CMAKE_DIR})
# 2.x is one ABI (the soname is liblumivex.so.2).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/lumivexConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/lumivexConfig.cmake
              ${PROJECT_BINARY_DIR}/lumivexConfigVersion.cmake
        DESTINATION ${LUMIVEX_CMAKE_DIR})

# pkg-config: the prefix is found from the .pc file's own place, so the file stays right after
# `--prefix`. No Requires: the header needs no OpenCV and the library is only ever shared.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(LUMIVEX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(LUMIVEX_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(LUMIVEX_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(LUMIVEX_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/lumivex.pc.in ${PROJECT_BINARY_DIR}/lumivex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lumivex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
