# Helpers that keep every library, test and benchmark target declared the same way.

# Most of a test tree's compile time is GoogleMock: parsing it in every file and generating the
# code of its templates. Test code is therefore built at -Og (the flow analysis behind the
# may-be-uninitialised warnings stays, about a third of the code generation goes; the libraries
# under test keep the tree's own level) and with line tables only (-g1: sanitizer reports keep
# their files and lines, the compiler drops about a quarter of its time, spent describing
# template variables), with GoogleTest, GoogleMock and the usual standard headers precompiled.
# The undefined-behaviour checks stay on the libraries and programs under test but not on the
# test code itself: in a test file they mostly check GoogleMock's generated code, and they made a
# test unit take two thirds longer to compile. AddressSanitizer stays on everywhere (a test's own
# buffers and stack must carry their red zones for the code under test to be caught reading past
# them).
# The precompiled header is made once for every test executable, not once each: it is 120 MB
# and takes six seconds, and the compiler cache cannot keep it. GCC takes a precompiled header
# only from a compilation with the same code-generation flags, and the Qt targets compile
# position-independent (-fPIC) where the others make executables (-fPIE), so there is one for
# each set of such flags among the test executables (_kes_test_pch_variant). KES_TEST_PCH=OFF
# compiles the headers the plain way.
option(KES_TEST_PCH "Precompile the test frameworks' headers, shared by the test executables" ON)

# The shared header a test executable can use, from the libraries it links: "qt" when one of
# them brings Qt, "pthread" when one compiles its users with -pthread (which defines _REENTRANT,
# a macro the standard headers test), both joined by "_", or empty.
function(_kes_test_pch_variant out)
  set(_todo ${ARGN})
  set(_seen)
  set(_qt OFF)
  set(_pthread OFF)
  while(_todo)
    list(POP_FRONT _todo _lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
    # Qt's imported targets are visible only where Qt was looked for: the name decides.
    if(_lib MATCHES "^Qt6::")
      set(_qt ON)
      continue()
    endif()
    if(_lib IN_LIST _seen OR NOT TARGET "${_lib}")
      continue()
    endif()
    list(APPEND _seen ${_lib})
    get_target_property(_options ${_lib} INTERFACE_COMPILE_OPTIONS)
    if(_options AND "-pthread" IN_LIST _options)
      set(_pthread ON)
    endif()
    get_target_property(_alias ${_lib} ALIASED_TARGET)
    if(_alias)
      list(APPEND _todo ${_alias})
    endif()
    get_target_property(_links ${_lib} INTERFACE_LINK_LIBRARIES)
    if(_links)
      list(APPEND _todo ${_links})
    endif()
    get_target_property(_type ${_lib} TYPE)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_links ${_lib} LINK_LIBRARIES)
      if(_links)
        list(APPEND _todo ${_links})
      endif()
    endif()
  endwhile()
  set(_variant)
  if(_qt)
    list(APPEND _variant qt)
  endif()
  if(_pthread)
    list(APPEND _variant pthread)
  endif()
  list(JOIN _variant "_" _variant)
  set(${out} "${_variant}" PARENT_SCOPE)
endfunction()

# kes_test_code_flags(<target>): the flags of test code (above), for the test executables and
# the test tree's own tools.
function(kes_test_code_flags target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:Debug>:-Og;-g1>")
  if(KES_SANITIZE MATCHES "undefined")
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# The executable that owns a shared precompiled header: it compiles nothing else, and gets the
# flags of the variant's users (GoogleTest's definitions; Qt's; -pthread).
function(_kes_test_pch_owner name variant)
  if(TARGET ${name})
    return()
  endif()
  add_executable(${name} ${PROJECT_SOURCE_DIR}/cmake/kes_test_pch_owner.cpp)
  kes_test_code_flags(${name})
  target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest Threads::Threads)
  if(variant MATCHES "qt")
    find_package(Qt6 REQUIRED COMPONENTS Core)
    target_link_libraries(${name} PRIVATE Qt6::Core)
  endif()
  if(variant MATCHES "pthread")
    target_compile_options(${name} PRIVATE -pthread)
  endif()
  target_precompile_headers(${name} PRIVATE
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
endfunction()

# kes_test_compile_speed(<target> <linked library>...): call after the target's libraries are
# linked, which decide the precompiled header it shares.
function(kes_test_compile_speed target)
  kes_test_code_flags(${target})
  if(KES_TEST_PCH)
    _kes_test_pch_variant(_variant ${ARGN})
    set(_owner kes_test_pch)
    if(_variant)
      string(APPEND _owner _${_variant})
    endif()
    _kes_test_pch_owner(${_owner} "${_variant}")
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  endif()
endfunction()

# Include roots. A header is included as "<prefix>/<its path in the library's folder>" (the
# prefix is the folder's name), and only a target that links its library finds it: each library
# gets roots of its own in the build tree, made of links to its headers. The public root (PUBLIC,
# or INTERFACE for a header-only library) holds the headers other libraries include; the private
# root holds them all, for the library's own sources and, through <target>_internal, for its
# tests, benchmarks and fuzz targets. A wrong include therefore fails to compile.
#
# kes_rapidjson_sources(<file>...)
# Files (of the calling folder) that call RapidJSON, and nothing else. RapidJSON 1.1 keeps each
# of its stacks (the reader's, a writer's nesting levels, a string buffer) as a null pointer
# until the first push, and that push adds the size it needs to the null pointer before it
# allocates (internal/stack.h, Reserve): harmless, but the pointer-overflow check of the
# sanitized clang tree stops at the first use of every fresh reader or writer. No use of its
# interface avoids it: reserving room is that same expression, and a writer's level stack grows
# only through it. The check is left out for these files alone, not for their libraries.
function(kes_rapidjson_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
endfunction()

# kes_headers(<target> [PREFIX <prefix>] [DIRS <dir>...] [PUBLIC <header>... | PUBLIC ALL])
#   DIRS    the folders (relative to the calling one) whose headers belong to <target>; by
#           default the calling folder and every sub-folder without a CMakeLists.txt of its own
#   PUBLIC  the headers (relative to the calling folder) that other libraries include
function(kes_headers target)
  cmake_parse_arguments(H "" "PREFIX" "DIRS;PUBLIC" ${ARGN})
  set(here ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT H_PREFIX)
    get_filename_component(H_PREFIX ${here} NAME)
  endif()
  set(headers)
  if(H_DIRS)
    foreach(dir IN LISTS H_DIRS)
      file(GLOB _found RELATIVE ${here} CONFIGURE_DEPENDS ${here}/${dir}/*.h)
      list(APPEND headers ${_found})
    endforeach()
  else()
    file(GLOB_RECURSE headers RELATIVE ${here} CONFIGURE_DEPENDS ${here}/*.h)
    file(GLOB_RECURSE _nested RELATIVE ${here} ${here}/*/CMakeLists.txt)
    foreach(list IN LISTS _nested)
      get_filename_component(_dir ${list} DIRECTORY)
      list(FILTER headers EXCLUDE REGEX "^${_dir}/")
    endforeach()
  endif()
  if(H_PUBLIC STREQUAL "ALL")
    set(H_PUBLIC ${headers})
  endif()

  set(base ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${base})
  foreach(header IN LISTS headers)
    get_filename_component(_dir ${base}/private/${H_PREFIX}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${_dir})
    file(CREATE_LINK ${here}/${header} ${base}/private/${H_PREFIX}/${header} SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY ${base}/public)
  foreach(header IN LISTS H_PUBLIC)
    if(NOT header IN_LIST headers)
      message(FATAL_ERROR "kes_headers(${target}): ${header} is not a header of ${here}")
    endif()
    get_filename_component(_dir ${base}/public/${H_PREFIX}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${_dir})
    file(CREATE_LINK ${here}/${header} ${base}/public/${H_PREFIX}/${header} SYMBOLIC)
  endforeach()

  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${base}/public)
  else()
    target_include_directories(${target} PRIVATE ${base}/private PUBLIC ${base}/public)
  endif()
  add_library(${target}_internal INTERFACE)
  target_link_libraries(${target}_internal INTERFACE ${target})
  target_include_directories(${target}_internal INTERFACE ${base}/private)
endfunction()

# Tests, benchmarks and fuzz targets look inside the libraries they name: each library's private
# headers come with it.
function(kes_link_with_internals target)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib}_internal)
      target_link_libraries(${target} PRIVATE ${lib}_internal)
    endif()
    target_link_libraries(${target} PRIVATE ${lib})
  endforeach()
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

# _kes_write_units(<dir> <batch> <files> <out-var>): the units for <files> (absolute paths),
# <batch> to a unit, written in <dir>.
function(_kes_write_units dir batch files out)
  set(_units)
  list(LENGTH files _count)
  set(_first 0)
  while(_first LESS _count)
    list(SUBLIST files ${_first} ${batch} _files)
    set(_unit "")
    foreach(f IN LISTS _files)
      file(RELATIVE_PATH _rel "${dir}" "${f}")
      string(APPEND _unit "#include \"${_rel}\"\n")
    endforeach()
    math(EXPR _index "${_first} / ${batch}")
    file(CONFIGURE OUTPUT "${dir}/unit_${_index}.cpp" CONTENT "${_unit}")
    list(APPEND _units "${dir}/unit_${_index}.cpp")
    math(EXPR _first "${_first} + ${batch}")
  endwhile()
  # Units left from a larger batch list would only mislead a reader of the folder.
  file(GLOB _old "${dir}/unit_*.cpp")
  list(REMOVE_ITEM _old ${_units})
  if(_old)
    file(REMOVE ${_old})
  endif()
  set(${out} ${_units} PARENT_SCOPE)
endfunction()

# kes_unity_sources(<target> <batch> <out-var> <sources> <skip>)
# Writes the units of a unity build: the C++ sources not in <skip>, <batch> to a file, included
# by paths relative to the unit. CMake's own units include them by absolute path, which ends up
# in the preprocessed text, so a clone in another folder missed the compiler cache for every
# unit; relative, the units of any clone of the same commit are the same bytes.
function(kes_unity_sources target batch out sources skip)
  set(_skip)
  foreach(f IN LISTS skip)
    get_filename_component(f "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND _skip "${f}")
  endforeach()
  set(_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity")
  set(_result)
  set(_batched)
  foreach(f IN LISTS sources)
    get_filename_component(f "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(f MATCHES "\\.cpp$" AND NOT f IN_LIST _skip)
      list(APPEND _batched "${f}")
    else()
      list(APPEND _result "${f}")
    endif()
  endforeach()
  _kes_write_units("${_dir}" ${batch} "${_batched}" _units)
  list(APPEND _result ${_units})
  set(${out} ${_result} PARENT_SCOPE)
endfunction()

# kes_unity_target(<target> <batch> [<skip>...]): the target's sources compiled <batch> to a
# unit, the files in <skip> alone; for the test programs and libraries kes_add_test does not
# declare, whose files would otherwise each parse the same heavy headers again.
function(kes_unity_target target batch)
  get_target_property(_sources ${target} SOURCES)
  kes_unity_sources(${target} ${batch} _sources "${_sources}" "${ARGN}")
  set_property(TARGET ${target} PROPERTY SOURCES ${_sources})
  # In a unit, every file but the first is "included", so GCC takes a fixture of a file's
  # anonymous namespace, used by that file's tests, for a header's type leaking into others.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# kes_add_test(NAME <name> LABELS <label>... SOURCES <file>... LIBS <target>... [SHARDS n]
#              [UNITY_BATCH n [UNITY_SKIP <file>...]] [ENV <name>=<value>...]
#              [LAUNCHER <command>...])
# One GoogleTest executable per library, registered with CTest as a few shards (GoogleTest's
# own sharding) that carry the labels: the library's folder name, plus "peer" for tests that
# start a real peer. Shards instead of one process per case: a sanitized process costs about
# half a second to start, which for a thousand cases outweighs the tests themselves.
# UNITY_BATCH compiles the sources n at a time as one unit: files that share heavy fixtures
# then instantiate the mocks and fixtures once per batch instead of once per file (half the
# compile time of the conference tests). UNITY_SKIP names files whose file-local names clash
# with another file's; they are compiled alone. ENV sets variables for every shard: paths into
# the build tree go there rather than into compile definitions, which would tie the objects to
# the folder the tree lies in and defeat the compiler cache for a clone elsewhere. LAUNCHER starts
# each shard through a command (a private X display, for one).
function(kes_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS;UNITY_BATCH" "LABELS;SOURCES;LIBS;UNITY_SKIP;ENV;LAUNCHER" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_UNITY_BATCH)
    kes_unity_target(${T_NAME} ${T_UNITY_BATCH} ${T_UNITY_SKIP})
  endif()
  kes_link_with_internals(${T_NAME} ${T_LIBS})
  target_link_libraries(${T_NAME} PRIVATE GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  kes_test_compile_speed(${T_NAME} ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 4)
  endif()
  math(EXPR _last "${T_SHARDS} - 1")
  foreach(_shard RANGE ${_last})
    add_test(NAME ${T_NAME}/${_shard} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}> --gtest_brief=1)
    kes_test_cost(${T_NAME}/${_shard} _cost)
    set_tests_properties(${T_NAME}/${_shard} PROPERTIES
      LABELS "${T_LABELS}"
      COST ${_cost}
      TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${_shard}")
    if(T_ENV)
      set_property(TEST ${T_NAME}/${_shard} APPEND PROPERTY ENVIRONMENT ${T_ENV})
    endif()
  endforeach()
endfunction()

# kes_add_bench(NAME <name> SOURCES <file>... LIBS <target>...)
function(kes_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  kes_link_with_internals(${B_NAME} ${B_LIBS})
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark_main Threads::Threads)
endfunction()
