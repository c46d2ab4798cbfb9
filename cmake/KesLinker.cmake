# The linker. A test tree links about two hundred sanitized programs, most of them large: GNU ld
# spent 9–12 s of processor time on meetingcore_tests (gold 8 s) where mold and lld spend 4–6 s.
# The first of mold and lld that the compiler can use is taken; without either, the compiler's
# own linker. KES_LINKER names one (mold, lld, gold, bfd) or "default" for the compiler's own.
set(KES_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld, else the default) | default | mold | lld | gold | bfd")

include(CheckLinkerFlag)
if(KES_LINKER STREQUAL "auto")
  foreach(_linker mold lld)
    check_linker_flag(CXX -fuse-ld=${_linker} KES_HAVE_LINKER_${_linker})
    if(KES_HAVE_LINKER_${_linker})
      add_link_options(-fuse-ld=${_linker})
      break()
    endif()
  endforeach()
elseif(NOT KES_LINKER STREQUAL "default")
  add_link_options(-fuse-ld=${KES_LINKER})
endif()
