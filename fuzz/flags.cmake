# Compile flags of a fuzzing build (LUMIVEX_FUZZ=ON), included before any target exists: every
# object carries libFuzzer's coverage hooks, AddressSanitizer and UndefinedBehaviorSanitizer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "LUMIVEX_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()
if(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "LUMIVEX_FUZZ is a host build")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
