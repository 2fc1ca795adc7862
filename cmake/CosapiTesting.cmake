find_package(GTest REQUIRED)

# The tests compare typeid(*api()) of the objects a connection holds; the
# accessors have no side effects worth a warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wno-potentially-evaluated-expression)
endif()

# One precompiled header of GoogleTest, GoogleMock and the common standard
# headers, shared by every test that links GoogleTest: those headers are
# most of a test file's compile time. Its host target is an executable so
# the header is made with the same position-independence as the tests.
# Tests that link the simulators get -pthread from GLib's flags; every
# test gets it so that all of them can take the one header.
add_compile_options(-pthread)
if(NOT EXISTS ${CMAKE_BINARY_DIR}/cosapi_test_pch.cpp)
  file(WRITE ${CMAKE_BINARY_DIR}/cosapi_test_pch.cpp "/* Hosts the tests' precompiled header. */\n")
endif()
add_executable(cosapi_test_pch EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/cosapi_test_pch.cpp)
target_link_libraries(cosapi_test_pch PRIVATE GTest::gtest_main GTest::gmock)
target_precompile_headers(cosapi_test_pch PRIVATE
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <cstdint> <cstring> <functional> <map> <memory> <string> <vector>)

# cosapi_add_test(name SOURCES ... [LIBS ...] [LABELS ...] [CONCURRENCY] [UMOCKDEV])
#   CONCURRENCY: also built and run in the ThreadSanitizer configuration.
#   UMOCKDEV:    runs under umockdev-wrapper (emulated USB devices).
function(cosapi_add_test name)
  cmake_parse_arguments(T "CONCURRENCY;UMOCKDEV;NO_GTEST_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(COSAPI_TSAN_ONLY AND NOT T_CONCURRENCY)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE cosapi cosapi_testsupport ${T_LIBS})
  if(NOT T_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock)
    target_precompile_headers(${name} REUSE_FROM cosapi_test_pch)
  endif()
  set(labels ${T_LABELS})
  if(T_CONCURRENCY)
    list(APPEND labels concurrency)
  endif()
  if(T_UMOCKDEV)
    find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)
    add_test(NAME ${name} COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:${name}>)
    list(APPEND labels umockdev)
    # The preload library comes before the sanitizer runtime.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "ASAN_OPTIONS=verify_asan_link_order=0")
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(COSAPI_SANITIZE MATCHES "thread")
    # The sanitizer's options and suppressions, whoever runs the test
    # (this replaces TSAN_OPTIONS from the caller's environment).
    set(tsan_options "halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
    if(T_UMOCKDEV)
      string(APPEND tsan_options " verify_interceptors=0")
    endif()
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TSAN_OPTIONS=${tsan_options}")
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()
