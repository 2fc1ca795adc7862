# The fuzz targets: clang's libFuzzer. Everything is built with coverage
# instrumentation (fuzzer-no-link) so the fuzzer sees the library's
# branches; only the fuzz targets link the libFuzzer driver. The targets need
# AddressSanitizer and UndefinedBehaviorSanitizer: when no sanitizer is
# chosen they are switched on here, so the same tree can also hold the test
# suite (scripts/test.sh builds both in one tree).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "COSAPI_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
if(NOT COSAPI_SANITIZE)
  set(COSAPI_SANITIZE address,undefined)
elseif(NOT COSAPI_SANITIZE MATCHES "address")
  message(FATAL_ERROR "COSAPI_FUZZ runs with AddressSanitizer; COSAPI_SANITIZE=${COSAPI_SANITIZE} lacks it")
endif()
add_compile_options(-fsanitize=fuzzer-no-link)
