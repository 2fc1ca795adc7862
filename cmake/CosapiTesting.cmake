find_package(GTest REQUIRED)

# The tests compare typeid(*api()) of the objects a connection holds; the
# accessors have no side effects worth a warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wno-potentially-evaluated-expression)
endif()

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
      "ASAN_OPTIONS=verify_asan_link_order=0;TSAN_OPTIONS=verify_interceptors=0")
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()
