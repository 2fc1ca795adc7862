# The biometric framework driver's code as a static library: everything
# below src/devices plus the entry files directly in src/. The shared
# driver module links it.
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
pkg_check_modules(BIOMETRIC REQUIRED IMPORTED_TARGET libbiometric)
# The framework's header pulls in glib, libusb and sqlite declarations.
pkg_check_modules(KV_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(KV_SQLITE REQUIRED IMPORTED_TARGET sqlite3)

file(GLOB_RECURSE KVDRIVER_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/devices/*.cpp)
file(GLOB KVDRIVER_ENTRY_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cpp)
include(${CMAKE_SOURCE_DIR}/cmake/EmbedFirmware.cmake)
kv_embed_firmware(KVDRIVER_FIRMWARE_SOURCE)
add_library(kvdriver STATIC ${KVDRIVER_SOURCES} ${KVDRIVER_ENTRY_SOURCES}
  ${KVDRIVER_FIRMWARE_SOURCE})
# framework_shim: an empty stand-in for the libfprint header that the
# framework's header includes without using.
target_include_directories(kvdriver PUBLIC ${CMAKE_SOURCE_DIR}/src
  ${CMAKE_SOURCE_DIR}/src/framework_shim)
target_link_libraries(kvdriver PUBLIC cosapi PkgConfig::CJSON PkgConfig::DBUS
  PkgConfig::BIOMETRIC PkgConfig::KV_GLIB PkgConfig::KV_SQLITE PkgConfig::LIBUSB)
