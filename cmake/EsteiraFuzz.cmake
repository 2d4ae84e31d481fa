# esteira_add_fuzz(<name> LABEL <subsystem> CORPUS <folder> SOURCES ... [LIBS ...])
#
# One libFuzzer target (clang only, -DESTEIRA_FUZZ=ON): the parser sources are listed again in
# SOURCES so they are built with coverage instrumentation, next to the target's driver. Fuzz
# folders sit beside the tests of their subsystem: fuzz/fuzz_<name>.cpp and fuzz/corpus/<name>/.
# CTest runs each target briefly over its seed corpus; scripts/fuzz runs them for real, finding
# the targets and their corpora through fuzz/<name>.corpus in the build folder.
include_guard(GLOBAL)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "ESTEIRA_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++); no fuzz targets")
endif()

# Sanitizers of the fuzz targets besides libFuzzer itself. AddressSanitizer's allocator
# bookkeeping is most of a target's time; "undefined" alone runs several times as many inputs.
set(ESTEIRA_FUZZ_SANITIZERS "address,undefined" CACHE STRING
    "Sanitizers of the fuzz targets (fuzzer is always on)")

# Names the seed corpus of a fuzz target for scripts/fuzz (also for targets defined elsewhere).
function(esteira_fuzz_corpus name corpus)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus "${corpus}\n")
endfunction()

function(esteira_add_fuzz name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(F "" "LABEL;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,${ESTEIRA_FUZZ_SANITIZERS} -g -O1)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,${ESTEIRA_FUZZ_SANITIZERS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  esteira_fuzz_corpus(${name} ${F_CORPUS})
  # New inputs of the short run go to the build folder, never into the sources.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  add_test(NAME ${name}
    COMMAND ${name} -runs=20000 -rss_limit_mb=2048
            ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS "${F_LABEL}")
endfunction()
