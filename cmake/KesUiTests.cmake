# The test display of the user-interface tests: every shard runs in a private X server (one
# 24-bit 1920 x 1080 screen, its own display number so shards run side by side), with fonts from
# the test's fontconfig file only, so text measures the same on every machine, and with the leak
# checker told to leave out allocations that the system's Qt, fontconfig and GLib keep for the
# life of the process.
set(KES_UI_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/platform/ui)
set(KES_UI_TEST_LAUNCHER ${KES_XVFB_RUN} -s "-screen 0 1920x1080x24 -nolisten tcp")

# kes_add_ui_test(<kes_add_test arguments> [WINDOW_MANAGER]): kes_add_test under the test
# display; with WINDOW_MANAGER openbox manages the display before the program starts (system
# moves, activation, full screen). The image comparisons write what they saw into
# <build folder>/ui-output when they fail.
function(kes_add_ui_test)
  cmake_parse_arguments(U "WINDOW_MANAGER" "NAME" "ENV" ${ARGN})
  get_filename_component(_dir ${KES_UI_TEST_DIR} ABSOLUTE)
  set(_launcher ${KES_UI_TEST_LAUNCHER})
  if(U_WINDOW_MANAGER)
    list(APPEND _launcher ${_dir}/with-openbox.sh)
  endif()
  kes_add_test(NAME ${U_NAME} ${U_UNPARSED_ARGUMENTS}
    LIBS kes_ui_test_support
    LAUNCHER ${_launcher}
    ENV QT_QPA_PLATFORM=xcb
        FONTCONFIG_FILE=${_dir}/fonts.conf
        LSAN_OPTIONS=suppressions=${_dir}/lsan-qt.supp:print_suppressions=0
        KES_UI_OUTPUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/ui-output
        ${U_ENV})
endfunction()
