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
# Tables trained on generated fingerprints (training/generated/) instead of
# the hand-built ones. The match prediction is on: it lowered type 29's
# false matches at the configured threshold in the accuracy benchmark with
# no more false non-matches; the trained boundary table did not help and
# stays off. Either switch lets the benchmark compare the two again.
option(KVALG_TRAINED_BOUNDARY "Use the trained 7-to-3 boundary table" OFF)
option(KVALG_TRAINED_MATCH_PREDICT "Use the trained type-29 match-prediction table" ON)
if(KVALG_TRAINED_BOUNDARY)
  target_compile_definitions(kvalgbase PRIVATE KVALG_TRAINED_BOUNDARY)
endif()
if(KVALG_TRAINED_MATCH_PREDICT)
  target_compile_definitions(kvalgbase PRIVATE KVALG_TRAINED_MATCH_PREDICT)
endif()
# The three block-quality tables, trained on labelled generated images: on,
# they beat the stand-ins in the detector benchmark and with grading on the
# accuracy benchmark kept its enrolment failures and false non-matches.
option(KVALG_TRAINED_QUALITY "Use the trained block-quality tables" ON)
if(KVALG_TRAINED_QUALITY)
  target_compile_definitions(kvalgbase PRIVATE KVALG_TRAINED_QUALITY)
endif()
# The learned descriptor trained on corresponding patches of generated
# impression pairs. Only the learned-descriptor configurations (types 30
# and 36) reach this table, and no option record of theirs is handed one, so
# the accuracy benchmark of types 19 and 29 cannot tell the two tables
# apart; DescriptorBench compares them on held-out patch pairs.
option(KVALG_TRAINED_DESCRIPTOR "Use the trained learned-descriptor table" OFF)
if(KVALG_TRAINED_DESCRIPTOR)
  target_compile_definitions(kvalgbase PRIVATE KVALG_TRAINED_DESCRIPTOR)
endif()

# The match-on-host fingerprint APIs of the device library run the host
# algorithm (static libraries, so the cycle with kvalg is resolved at link).
target_link_libraries(cosapi PUBLIC kvalg kvalgbase)
