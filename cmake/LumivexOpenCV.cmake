# OpenCV core and imgproc. Debian's multiarch development packages for the ARM targets ship
# headers and libraries but no CMake package, so for a cross build without one the two
# libraries are made imported targets of the same names here (LUMIVEX_OPENCV_PACKAGE is then
# OFF, and the installed CMake package makes the same targets). On Android OpenCV_DIR names the
# OpenCV Android SDK's sdk/native/jni, whose package chooses the libraries of ANDROID_ABI.
find_package(OpenCV QUIET COMPONENTS core imgproc)
set(LUMIVEX_OPENCV_PACKAGE ${OpenCV_FOUND})
if(NOT OpenCV_FOUND)
  if(ANDROID)
    message(FATAL_ERROR "OpenCV for Android not found: set OpenCV_DIR to "
                        "<OpenCV-android-sdk>/sdk/native/jni")
  endif()
  if(NOT CMAKE_LIBRARY_ARCHITECTURE)
    message(FATAL_ERROR "OpenCV (core, imgproc) not found: set OpenCV_DIR")
  endif()
  find_path(OpenCV_BASE_INCLUDE opencv2/core.hpp PATHS /usr/include/opencv4 NO_DEFAULT_PATH)
  find_path(OpenCV_ARCH_INCLUDE opencv2/cvconfig.h
            PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/opencv4 NO_DEFAULT_PATH)
  set(OpenCV_INCLUDE_DIRS ${OpenCV_ARCH_INCLUDE} ${OpenCV_BASE_INCLUDE})
  set(OpenCV_LIBS "")
  foreach(module core imgproc)
    find_library(OpenCV_${module}_LIBRARY opencv_${module}
                 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH)
    if(NOT OpenCV_${module}_LIBRARY OR NOT OpenCV_BASE_INCLUDE OR NOT OpenCV_ARCH_INCLUDE)
      message(FATAL_ERROR "OpenCV ${module} for ${CMAKE_LIBRARY_ARCHITECTURE} not found: run scripts/setup test")
    endif()
    add_library(opencv_${module} SHARED IMPORTED)
    set_target_properties(opencv_${module} PROPERTIES
                          IMPORTED_LOCATION ${OpenCV_${module}_LIBRARY}
                          INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIRS}")
    list(APPEND OpenCV_LIBS opencv_${module})
  endforeach()
  set(OpenCV_FOUND TRUE)
  message(STATUS "OpenCV for ${CMAKE_LIBRARY_ARCHITECTURE}: ${OpenCV_LIBS}")
endif()
