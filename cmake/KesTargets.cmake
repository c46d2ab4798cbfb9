# Helpers that keep every library, test and benchmark target declared the same way.

# Most of a test tree's compile time is GoogleMock: parsing it in every file and generating the
# code of its templates. Test code is therefore built at -Og (the flow analysis behind the
# may-be-uninitialised warnings stays, about a third of the code generation goes; the libraries
# under test keep the tree's own level) with GoogleTest, GoogleMock and the usual standard
# headers precompiled once per executable. KES_TEST_PCH=OFF compiles them the plain way.
option(KES_TEST_PCH "Precompile the test frameworks' headers in each test executable" ON)
function(kes_test_compile_speed target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-Og>)
  if(KES_TEST_PCH)
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<atomic$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<chrono$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<condition_variable$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<functional$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<map$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<memory$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<mutex$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<string$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<thread$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:CXX>:<vector$<ANGLE-R>>")
  endif()
endfunction()

# The seconds each test took in a measured run (tests/test-costs.txt, "name seconds" a line), so
# that ctest starts the longest first and a two-core run is not left waiting on one late shard.
# A test not listed costs nothing and starts after the listed ones.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../tests/test-costs.txt KES_TEST_COSTS REGEX "^[^#]")
function(kes_test_cost test out)
  set(${out} 0 PARENT_SCOPE)
  foreach(line IN LISTS KES_TEST_COSTS)
    if(line MATCHES "^${test} +([0-9.]+)$")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# kes_add_test(NAME <name> LABELS <label>... SOURCES <file>... LIBS <target>... [SHARDS n])
# One GoogleTest executable per library, registered with CTest as a few shards (GoogleTest's
# own sharding) that carry the labels: the library's folder name, plus "peer" for tests that
# start a real peer. Shards instead of one process per case: a sanitized process costs about
# half a second to start, which for a thousand cases outweighs the tests themselves.
function(kes_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  kes_test_compile_speed(${T_NAME})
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
    kes_test_cost(${T_NAME}/${_shard} _cost)
    set_tests_properties(${T_NAME}/${_shard} PROPERTIES
      LABELS "${T_LABELS}"
      COST ${_cost}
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
