# The gzpeek.exe that the Windows packages hold: where GZPEEK_PACKED_EXE names one (the
# release's, stripped and signed once for the zip and the MSI alike), it takes the
# place of the one their install staged, which signing would otherwise miss. CPack
# runs this file before it packs (CPACK_PRE_BUILD_SCRIPTS); GzpeekMsi.cmake calls
# gzpeek_take_packed_exe.
function(gzpeek_take_packed_exe staged)
  if(NOT DEFINED ENV{GZPEEK_PACKED_EXE})
    return()
  endif()
  if(NOT EXISTS "$ENV{GZPEEK_PACKED_EXE}" OR NOT EXISTS "${staged}")
    message(FATAL_ERROR "GZPEEK_PACKED_EXE is $ENV{GZPEEK_PACKED_EXE}, and the staged program ${staged}: one is missing")
  endif()
  file(COPY_FILE "$ENV{GZPEEK_PACKED_EXE}" "${staged}")
endfunction()

if(CPACK_TEMPORARY_DIRECTORY)
  file(GLOB_RECURSE staged "${CPACK_TEMPORARY_DIRECTORY}/gzpeek.exe")
  gzpeek_take_packed_exe("${staged}")
endif()
