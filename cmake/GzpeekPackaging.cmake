# Install rules (GNUInstallDirs) and CPack: a .deb on Linux, a .zip for Windows.
include(GNUInstallDirs)

install(TARGETS gzpeek RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES README.md LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
if(GZPEEK_NOTICES)
  install(FILES "${GZPEEK_NOTICES}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

if(NOT WIN32)
  configure_file(docs/gzpeek.1.in gzpeek.1 @ONLY)
  configure_file(docs/changelog changelog COPYONLY)
  # Both are installed compressed; -n leaves out the time stamp, so that the files are
  # the same from build to build.
  add_custom_command(OUTPUT gzpeek.1.gz changelog.gz
    COMMAND gzip -9nkf gzpeek.1 changelog
    DEPENDS "${PROJECT_BINARY_DIR}/gzpeek.1" "${PROJECT_BINARY_DIR}/changelog"
    COMMENT "Compressing the manual page and the changelog")
  add_custom_target(gzpeek_docs ALL DEPENDS gzpeek.1.gz changelog.gz)
  install(FILES "${PROJECT_BINARY_DIR}/gzpeek.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  # Debian keeps every package's licence and changelog in /usr/share/doc/PACKAGE.
  install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME copyright)
  install(FILES "${PROJECT_BINARY_DIR}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

set(CPACK_PACKAGE_VENDOR "The gzpeek developers")
set(CPACK_PACKAGE_CONTACT "The gzpeek developers <gzpeek@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "gzpeek reads input.txt.gz in the current directory,
decodes it in memory with zlib and writes one data line with at most
the first 512 decoded bytes, exactly as they are.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_GZPEEK_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/GzpeekCPackOptions.cmake")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The architecture of the programs built, not of the build machine, which CPack
  # would take from dpkg --print-architecture.
  if(NOT GZPEEK_DEB_ARCHITECTURE)
    find_program(GZPEEK_DPKG_ARCHITECTURE dpkg-architecture)
    if(GZPEEK_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
      execute_process(COMMAND "${GZPEEK_DPKG_ARCHITECTURE}" -qDEB_HOST_ARCH
        -t "${CMAKE_LIBRARY_ARCHITECTURE}" OUTPUT_VARIABLE deb_architecture
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    set(GZPEEK_DEB_ARCHITECTURE "${deb_architecture}" CACHE STRING "Debian architecture of the .deb")
  endif()
  if(GZPEEK_DEB_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${GZPEEK_DEB_ARCHITECTURE}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # A build with shared libraries depends on the packages that hold them, zlib1g among them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
