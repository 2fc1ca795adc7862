# The framework driver: entry, callbacks, database glue and the device side.
pkg_check_modules(KV_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(KV_CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(KV_DBUS REQUIRED IMPORTED_TARGET dbus-1)
pkg_check_modules(KV_BIOMETRIC REQUIRED IMPORTED_TARGET libbiometric)
pkg_check_modules(KV_SQLITE REQUIRED IMPORTED_TARGET sqlite3)

file(GLOB_RECURSE KVDRIVER_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/devices/*.cpp
  ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER KVDRIVER_SOURCES EXCLUDE REGEX "/src/COSAPI/")
add_library(kvdriver STATIC ${KVDRIVER_SOURCES})
target_include_directories(kvdriver PUBLIC ${CMAKE_SOURCE_DIR}/src
  ${CMAKE_SOURCE_DIR}/src/framework_shim)
target_link_libraries(kvdriver PUBLIC cosapi PkgConfig::KV_CJSON PkgConfig::KV_DBUS
  PkgConfig::KV_BIOMETRIC PkgConfig::KV_GLIB PkgConfig::KV_SQLITE PkgConfig::LIBUSB)
