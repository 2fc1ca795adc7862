# The fuzz configuration: clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer. The library and everything else is built with
# coverage instrumentation (fuzzer-no-link); only the fuzz targets link the
# libFuzzer driver.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "COSAPI_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
if(COSAPI_SANITIZE)
  message(FATAL_ERROR "COSAPI_FUZZ brings its own sanitizers; leave COSAPI_SANITIZE empty")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
