# The driver as the framework's service loads it: one shared object,
# libkorvenith_tq38wn.so.1.0.1, carrying the driver and the device library
# whole, with ops_configure as its only export. Also its install: the object
# where the service keeps its drivers and the driver's JSON configuration at
# the fixed path the driver reads.

# The ThreadSanitizer configuration builds only the concurrency tests.
if(COSAPI_TSAN_ONLY)
  return()
endif()

set(KVBIO_DRIVER_DIR "/usr/lib/biometric-authentication/drivers"
  CACHE PATH "Directory the biometric-authentication service loads drivers from")
set(KVBIO_DRIVER_CONFIG_DIR "${KVBIO_DRIVER_DIR}/tq38wn"
  CACHE PATH "Directory of the driver's JSON configuration (fixed in the driver)")

# The objects come from the archives linked below; the target needs one
# source of its own all the same.
set(kvbio_anchor ${CMAKE_BINARY_DIR}/kvbio_shared_anchor.cpp)
if(NOT EXISTS ${kvbio_anchor})
  file(WRITE ${kvbio_anchor} "/* The driver's objects come from its archives. */\n")
endif()
add_library(korvenith_tq38wn SHARED ${kvbio_anchor})

set(kvbio_archives kvdriver cosapi kvalg kvalgbase)

# Every object of the archives goes in (the factory reaches classes by device
# type, not by reference, so the linker's pick would drop some), and the
# archives' own dependencies (libusb, libcrypto, ...) stay shared. The
# objects are taken directly rather than as whole archives: the device
# library and the host algorithm need each other, and the archives of such a
# cycle appear more than once on the link line. The archives themselves
# still come along for their dependencies; with every object already in,
# nothing more is taken from them.
foreach(archive ${kvbio_archives})
  target_sources(korvenith_tq38wn PRIVATE $<TARGET_OBJECTS:${archive}>)
endforeach()
target_link_libraries(korvenith_tq38wn PRIVATE ${kvbio_archives})

set(kvbio_map ${CMAKE_SOURCE_DIR}/cmake/korvenith_tq38wn.map)
target_link_options(korvenith_tq38wn PRIVATE -Wl,--version-script=${kvbio_map})
# Every symbol resolved at link time. Not with clang's sanitizers, whose
# runtimes stay in the executable that loads the object.
if(NOT (COSAPI_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  target_link_options(korvenith_tq38wn PRIVATE -Wl,--no-undefined -Wl,-z,defs)
endif()
set_target_properties(korvenith_tq38wn PROPERTIES
  VERSION 1.0.1
  SOVERSION 1
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${kvbio_map})

include(GNUInstallDirs)
install(TARGETS korvenith_tq38wn
  LIBRARY DESTINATION ${KVBIO_DRIVER_DIR} NAMELINK_SKIP)
install(FILES ${CMAKE_SOURCE_DIR}/data/com.korvenith.tq38wn.json
  DESTINATION ${KVBIO_DRIVER_CONFIG_DIR})
# The service reads one drivers configuration and has no drop-in folder: the
# driver's section is installed beside the documentation for the
# administrator (or biometric-config-tool) to add.
configure_file(${CMAKE_SOURCE_DIR}/data/korvenith-tq38wn.drivers.conf.in
  ${CMAKE_BINARY_DIR}/korvenith-tq38wn.drivers.conf @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/korvenith-tq38wn.drivers.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/korvenith-tq38wn)
