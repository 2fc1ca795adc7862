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
# A trained table's build switch: on, the target compiles the trained
# values in place of the hand-built stand-in.
function(kvalg_trained_switch name target default doc)
  option(${name} "${doc}" ${default})
  if(${name})
    target_compile_definitions(${target} PRIVATE ${name})
  endif()
endfunction()

# Tables trained on generated fingerprints (training/generated/) instead of
# the hand-built ones. The type-29 match prediction is on: retrained on maps
# of nominal, widely placed and harsh sets, it kept the false matches of the
# earlier table on nominal and harsh images and removed its false
# non-matches on the hardest set (docs/training-and-benchmarks.md). The
# trained 7-to-3 boundary table raised the false matches at the configured
# threshold on every set and stays off; no module sensor extends its image
# with the 11-to-5 model, so the benchmark cannot weigh that table and it
# stays off too. Each switch lets the benchmark compare the two again.
kvalg_trained_switch(KVALG_TRAINED_BOUNDARY kvalgbase OFF "Use the trained 7-to-3 boundary table")
kvalg_trained_switch(KVALG_TRAINED_BOUNDARY_11TO5 kvalgbase OFF "Use the trained 11-to-5 boundary table")
kvalg_trained_switch(KVALG_TRAINED_MATCH_PREDICT kvalgbase ON "Use the trained type-29 match-prediction table")
# The three block-quality tables, trained on labelled generated images: on,
# they beat the stand-ins in the detector benchmark and with grading on the
# accuracy benchmark kept its enrolment failures and false non-matches.
kvalg_trained_switch(KVALG_TRAINED_QUALITY kvalgbase ON "Use the trained block-quality tables")
# The learned descriptor trained on corresponding patches of generated
# impression pairs: on. Only learned-descriptor configurations reach this
# table (types 30 and 36, whose option records are handed no table, so
# nothing of the product changes); with types 19 and 29 switched to learned
# descriptors (AccuracyBench --learned-descriptor) it lowered the EER on
# every set measured (type 19 nominal 6.5 % -> 0.8 %, type 29 with 35 degree
# rotation 6.2 % -> 1.8 %), and DescriptorBench shows the same on patches.
kvalg_trained_switch(KVALG_TRAINED_DESCRIPTOR kvalgbase ON "Use the trained learned-descriptor table")

# The image networks trained on generated pairs of one impression with and
# without the condition (docs/training-and-benchmarks.md). Wet to normal is
# on: run over wet probes it lowered the EER and the false non-matches of
# both sensors in the accuracy benchmark. Heavy to light stays off: run over
# the probes of the mixed row it helped neither sensor. Super resolution is
# on: only type 23 reaches it, and there it brings a half-resolution image
# closer to the full-resolution one.
kvalg_trained_switch(KVALG_TRAINED_WET_TO_NORMAL kvalg ON "Use the trained wet-to-normal tables")
kvalg_trained_switch(KVALG_TRAINED_HEAVY_TO_LIGHT kvalg OFF "Use the trained heavy-to-light tables")
kvalg_trained_switch(KVALG_TRAINED_SUPER_RESOLUTION kvalg ON "Use the trained super-resolution table")

# The match-on-host fingerprint APIs of the device library run the host
# algorithm (static libraries, so the cycle with kvalg is resolved at link).
target_link_libraries(cosapi PUBLIC kvalg kvalgbase)
