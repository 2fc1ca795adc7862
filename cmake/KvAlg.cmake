# The host fingerprint algorithm: the flat interface with its process-wide
# state (ZediAlgorithmAPI) over the G3 kernel (feature records, byte
# formats, fixed point, AES).
file(GLOB KVALG_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/ZediAlgorithmAPI/*.cpp
  ${CMAKE_SOURCE_DIR}/G3Matcher/G3Matcher/kernel/*.cpp)
add_library(kvalg STATIC ${KVALG_SOURCES})
target_include_directories(kvalg PUBLIC
  ${CMAKE_SOURCE_DIR}/ZediAlgorithmAPI
  ${CMAKE_SOURCE_DIR}/G3Matcher/G3Matcher/kernel)
# cosapi brings the bounds-checked reader, the system-path seam and libcrypto.
target_link_libraries(kvalg PUBLIC cosapi)
# The base helpers: allocator, byte images, trace output, networks.
target_link_libraries(kvalg PUBLIC kvalgbase)
