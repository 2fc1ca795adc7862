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
# the hand-built ones. The type-29 match prediction is on: retrained on maps
# of nominal, widely placed and harsh sets, it kept the false matches of the
# earlier table on nominal and harsh images and removed its false
# non-matches on the hardest set (docs/training-and-benchmarks.md). The
# trained 7-to-3 boundary table raised the false matches at the configured
# threshold on every set and stays off; no module sensor extends its image
# with the 11-to-5 model, so the benchmark cannot weigh that table and it
# stays off too. Each switch lets the benchmark compare the two again.
option(KVALG_TRAINED_BOUNDARY "Use the trained 7-to-3 boundary table" OFF)
option(KVALG_TRAINED_BOUNDARY_11TO5 "Use the trained 11-to-5 boundary table" OFF)
option(KVALG_TRAINED_MATCH_PREDICT "Use the trained type-29 match-prediction table" ON)
if(KVALG_TRAINED_BOUNDARY)
  target_compile_definitions(kvalgbase PRIVATE KVALG_TRAINED_BOUNDARY)
endif()
if(KVALG_TRAINED_BOUNDARY_11TO5)
  target_compile_definitions(kvalgbase PRIVATE KVALG_TRAINED_BOUNDARY_11TO5)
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
# impression pairs: on. Only learned-descriptor configurations reach this
# table (types 30 and 36, whose option records are handed no table, so
# nothing of the product changes); with types 19 and 29 switched to learned
# descriptors (AccuracyBench --learned-descriptor) it lowered the EER on
# every set measured (type 19 nominal 6.5 % -> 0.8 %, type 29 with 35 degree
# rotation 6.2 % -> 1.8 %), and DescriptorBench shows the same on patches.
option(KVALG_TRAINED_DESCRIPTOR "Use the trained learned-descriptor table" ON)
if(KVALG_TRAINED_DESCRIPTOR)
  target_compile_definitions(kvalgbase PRIVATE KVALG_TRAINED_DESCRIPTOR)
endif()

# The image networks trained on generated pairs of one impression with and
# without the condition (docs/training-and-benchmarks.md). Wet to normal is
# on: run over wet probes it lowered the EER and the false non-matches of
# both sensors in the accuracy benchmark. Heavy to light stays off: run over
# the probes of the mixed row it helped neither sensor. Super resolution is
# on: only type 23 reaches it, and there it brings a half-resolution image
# closer to the full-resolution one.
option(KVALG_TRAINED_WET_TO_NORMAL "Use the trained wet-to-normal tables" ON)
option(KVALG_TRAINED_HEAVY_TO_LIGHT "Use the trained heavy-to-light tables" OFF)
if(KVALG_TRAINED_WET_TO_NORMAL)
  target_compile_definitions(kvalg PRIVATE KVALG_TRAINED_WET_TO_NORMAL)
endif()
option(KVALG_TRAINED_SUPER_RESOLUTION "Use the trained super-resolution table" ON)
if(KVALG_TRAINED_HEAVY_TO_LIGHT)
  target_compile_definitions(kvalg PRIVATE KVALG_TRAINED_HEAVY_TO_LIGHT)
endif()
if(KVALG_TRAINED_SUPER_RESOLUTION)
  target_compile_definitions(kvalg PRIVATE KVALG_TRAINED_SUPER_RESOLUTION)
endif()

# The match-on-host fingerprint APIs of the device library run the host
# algorithm (static libraries, so the cycle with kvalg is resolved at link).
target_link_libraries(cosapi PUBLIC kvalg kvalgbase)
