# Helpers that keep every library, test and benchmark target declared the same way.

# kes_add_test(NAME <name> LABELS <label>... SOURCES <file>... LIBS <target>... [SHARDS n])
# One GoogleTest executable per library, registered with CTest as a few shards (GoogleTest's
# own sharding) that carry the labels: the library's folder name, plus "peer" for tests that
# start a real peer. Shards instead of one process per case: a sanitized process costs about
# half a second to start, which for a thousand cases outweighs the tests themselves.
function(kes_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 4)
  endif()
  math(EXPR _last "${T_SHARDS} - 1")
  foreach(_shard RANGE ${_last})
    add_test(NAME ${T_NAME}/${_shard} COMMAND ${T_NAME} --gtest_brief=1)
    set_tests_properties(${T_NAME}/${_shard} PROPERTIES
      LABELS "${T_LABELS}"
      TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${_shard}")
  endforeach()
endfunction()

# kes_add_bench(NAME <name> SOURCES <file>... LIBS <target>...)
function(kes_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark_main Threads::Threads)
endfunction()
