# Small libraries linked into the program from their static archives. Loaded as shared libraries,
# each cost the start-up its own open, mappings and relocations before main: about 1.8 ms for
# these eleven, ahead of the login window. Each is the imported target kes::<name>, which carries
# what its archive calls, so that CMake orders the archives. libX11 stays shared: Qt's display
# code and ours must be one copy.
#
# The sanitizer builds keep the shared libraries: their start-up time is of no concern, and
# LeakSanitizer's scan at the end of a test program linked with the archives crashed now and then
# (in 2 runs of 60 of the whiteboard tests, and in none of 60 with the shared libraries).
#
# kes_static_library(<name> [DEPS <link items>])
function(kes_static_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(KES_SANITIZE)
    find_library(KES_SHARED_${name} NAMES ${name} REQUIRED)
    add_library(kes::${name} INTERFACE IMPORTED GLOBAL)
    set_target_properties(kes::${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${KES_SHARED_${name}};${ARG_DEPS}")
    return()
  endif()
  find_library(KES_STATIC_${name} NAMES lib${name}.a REQUIRED)
  add_library(kes::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(kes::${name} PROPERTIES IMPORTED_LOCATION ${KES_STATIC_${name}}
                                                INTERFACE_LINK_LIBRARIES "${ARG_DEPS}")
endfunction()

kes_static_library(nettle)
kes_static_library(opus DEPS m)
kes_static_library(jpeg)
kes_static_library(yuv DEPS kes::jpeg)
kes_static_library(minizip DEPS z)
# The X extensions the screen capture and input injection use.
kes_static_library(Xext DEPS X11)
kes_static_library(Xrender DEPS X11)
kes_static_library(Xfixes DEPS X11)
kes_static_library(Xrandr DEPS kes::Xrender kes::Xext X11)
kes_static_library(Xdamage DEPS kes::Xfixes X11)
kes_static_library(Xtst DEPS kes::Xext Xi X11)
