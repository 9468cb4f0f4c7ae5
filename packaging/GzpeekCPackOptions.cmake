# Read by cpack before it packs: every entry, and the time stamp strip writes into
# gzpeek.exe, gets the sources' time instead of the build's, so that two builds of the
# same sources give the same package bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND "${CPACK_GZPEEK_SOURCE_DIR}/packaging/source-date-epoch.sh"
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(status EQUAL 0 AND epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
# A zip entry's DOS time is local time: in UTC, the same stamp in every time zone.
set(ENV{TZ} UTC0)
# dpkg-shlibdeps reads the libraries of the package's architecture, not the build
# machine's: through multiarch, /lib/<triplet>.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()
