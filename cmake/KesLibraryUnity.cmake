# Unity units for the libraries of the test tree, and for the programs declared beside them. A
# cold test build spent most of its time in the libraries' own sources, each parsing the same
# standard, Qt and framework headers again; compiled KES_LIBRARY_UNITY_BATCH at a time, they
# parse them once a unit. The release tree stays file by file (its objects and warnings are the
# ones shipped). The units include their files by relative paths (see kes_unity_sources), so
# clones of one commit share the compiler cache.
#
# A file stays on its own when it sets SKIP_UNITY_BUILD_INCLUSION (file-local names that clash
# with another file's; the library's CMakeLists.txt says which), when it has flags, definitions
# or include folders of its own (they would apply to the whole unit), when it is generated, or
# when another target compiles it too.
option(KES_LIBRARY_UNITY "Compile the libraries' sources as unity units (the test preset)" OFF)
set(KES_LIBRARY_UNITY_BATCH 8 CACHE STRING "Library sources per unity unit")

# The targets declared in <dir> and its sub-folders: the libraries and programs in <libraries>,
# every target with sources of its own in <all>.
function(_kes_library_targets dir libraries all)
  set(_libraries)
  set(_all)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS _targets)
    get_target_property(_type ${t} TYPE)
    if(_type MATCHES "^(STATIC|OBJECT|SHARED|MODULE)_LIBRARY$" OR _type STREQUAL "EXECUTABLE")
      list(APPEND _libraries ${t})
    endif()
    if(NOT _type STREQUAL "INTERFACE_LIBRARY" AND NOT _type STREQUAL "UTILITY")
      list(APPEND _all ${t})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS _subdirs)
    _kes_library_targets(${sub} _more_libraries _more_all)
    list(APPEND _libraries ${_more_libraries})
    list(APPEND _all ${_more_all})
  endforeach()
  set(${libraries} ${_libraries} PARENT_SCOPE)
  set(${all} ${_all} PARENT_SCOPE)
endfunction()

# The absolute paths of a target's C++ sources that may join a unit.
function(_kes_unity_candidates target out)
  get_target_property(_dir ${target} SOURCE_DIR)
  get_target_property(_sources ${target} SOURCES)
  set(_found)
  foreach(f IN LISTS _sources)
    if(f MATCHES "\\$<" OR NOT f MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(f "${f}" ABSOLUTE BASE_DIR "${_dir}")
    set(_alone OFF)
    foreach(_property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                      INCLUDE_DIRECTORIES GENERATED HEADER_FILE_ONLY)
      get_source_file_property(_value "${f}" DIRECTORY "${_dir}" ${_property})
      if(_value)
        set(_alone ON)
      endif()
    endforeach()
    if(NOT _alone)
      list(APPEND _found "${f}")
    endif()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# kes_library_unity(<dir>...): batch the libraries and programs declared in <dir>s and their
# sub-folders.
function(kes_library_unity)
  set(_targets)
  set(_all)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      _kes_library_targets(${PROJECT_SOURCE_DIR}/${dir} _more _more_all)
      list(APPEND _targets ${_more})
      list(APPEND _all ${_more_all})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _targets)
  list(REMOVE_DUPLICATES _all)
  # A source another target of the folders also compiles (a program built over some of its
  # library's files) stays a source of its own: a batched file is marked header-only, and that
  # mark holds for every target of its folder, which would then not compile it at all.
  set(_seen)
  set(_shared)
  foreach(t IN LISTS _all)
    get_target_property(_dir ${t} SOURCE_DIR)
    get_target_property(_sources ${t} SOURCES)
    set(_files)
    foreach(f IN LISTS _sources)
      if(NOT f MATCHES "\\$<")
        get_filename_component(f "${f}" ABSOLUTE BASE_DIR "${_dir}")
        list(APPEND _files "${f}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _files)
    foreach(f IN LISTS _files)
      if(f IN_LIST _seen)
        list(APPEND _shared "${f}")
      endif()
    endforeach()
    list(APPEND _seen ${_files})
  endforeach()
  foreach(t IN LISTS _targets)
    _kes_unity_candidates(${t} _files)
    if(_shared)
      list(REMOVE_ITEM _files ${_shared})
    endif()
    list(LENGTH _files _count)
    if(_count LESS 2)
      continue()
    endif()
    get_target_property(_dir ${t} SOURCE_DIR)
    get_target_property(_bin ${t} BINARY_DIR)
    # The originals stay in the target (AUTOMOC scans them), compiled only through the units.
    set_source_files_properties(${_files} DIRECTORY "${_dir}" PROPERTIES HEADER_FILE_ONLY ON)
    _kes_write_units("${_bin}/${t}_unity" ${KES_LIBRARY_UNITY_BATCH} "${_files}" _units)
    target_sources(${t} PRIVATE ${_units})
    # Every file of a unit but the first is "included": GCC then takes a type of one file's
    # anonymous namespace, used by another type of that file, for a header's leaking out.
    target_compile_options(${t} PRIVATE -Wno-subobject-linkage)
  endforeach()
endfunction()
