# Windows programs built on Linux run under Wine: tests, and test discovery at build
# time, go through build/.../wine-run, which keeps a Wine prefix beside it, in the build tree.
# Only a build with tests runs anything: building gzpeek.exe alone needs no Wine.
if(CMAKE_CROSSCOMPILING AND WIN32 AND gzpeek_tests AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(GZPEEK_WINE wine REQUIRED)
  set(GZPEEK_WINE_PREFIX_SCRIPT "${PROJECT_SOURCE_DIR}/scripts/lib/wine-prefix.sh")
  # Every fresh prefix of the build is a copy of this one, which nothing runs in; the
  # presets keep one per word size under build/, for all the builds of a checkout.
  set(GZPEEK_WINE_PRISTINE_PREFIX "${PROJECT_BINARY_DIR}/wine-prefix-pristine" CACHE PATH
    "The Wine prefix that wineboot makes once and the build's fresh prefixes are copied from")
  # Paths for wine-run, each in single quotes, a quote of its own written as '\''.
  foreach(path IN ITEMS WINE WINE_PREFIX_SCRIPT WINE_PRISTINE_PREFIX)
    string(REPLACE "'" "'\\''" quoted "${GZPEEK_${path}}")
    set(GZPEEK_${path}_QUOTED "'${quoted}'")
  endforeach()
  # A prefix of the programs' own word size: a 64-bit one runs 64-bit programs.
  set(GZPEEK_WINEARCH "${GZPEEK_WINDOWS_SYSTEM}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.in" "${PROJECT_BINARY_DIR}/wine-run"
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_BINARY_DIR}/wine-run")
endif()
