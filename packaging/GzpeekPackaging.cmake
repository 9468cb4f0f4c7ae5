# Install rules (GNUInstallDirs) and CPack: a .deb on Linux, a .zip for Windows.
include(GNUInstallDirs)
# Every install rule in one named component: the tests install that component alone,
# and cmake records such an install in install_manifest_gzpeek.txt, leaving the user's
# own record, install_manifest.txt, as it was.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME gzpeek)

# One manual page, with each platform's own parts from docs/man/PART.PLATFORM: the
# Debian page says nothing of installers, README.txt (the page as text) speaks of cmd
# and PowerShell.
if(WIN32)
  set(man_platform windows)
else()
  set(man_platform linux)
endif()
file(READ docs/gzpeek.1.in manual_page)
# A platform without a part (Linux has no WINDOWS section) leaves it out.
foreach(part IN ITEMS examples viewing windows)
  set(fragment "docs/man/${part}.${man_platform}")
  set(text "")
  if(EXISTS "${PROJECT_SOURCE_DIR}/${fragment}")
    file(READ "${fragment}" text)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${fragment}")
  endif()
  string(TOUPPER "${part}" placeholder)
  string(REPLACE "@GZPEEK_MAN_${placeholder}@\n" "${text}" manual_page "${manual_page}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS docs/gzpeek.1.in)
# Through a file: CMake 3.18's file(CONFIGURE) refuses content that holds a ">".
file(WRITE "${PROJECT_BINARY_DIR}/gzpeek.1.in" "${manual_page}")
configure_file("${PROJECT_BINARY_DIR}/gzpeek.1.in" gzpeek.1 @ONLY)
if(WIN32)
  # The zip's top folder holds what a Windows user looks for, as Windows console tools
  # ship: the program, README.txt (the manual page as text), LICENSE.txt and the
  # third-party notices, every text with CR LF line ends.
  install(TARGETS gzpeek RUNTIME DESTINATION .)
  # The texts are written when the tree is installed or packed, not when gzpeek.exe is
  # built: only packaging needs groff, python3 and dpkg, which a MinGW host may lack.
  install(CODE "
    set(gzpeek_manual_page \"${PROJECT_BINARY_DIR}/gzpeek.1\")
    set(gzpeek_license \"${PROJECT_SOURCE_DIR}/LICENSE\")
    set(gzpeek_link_map \"${GZPEEK_LINK_MAP}\")
    set(gzpeek_packaging_dir \"${PROJECT_SOURCE_DIR}/packaging\")
    set(gzpeek_notices_script \"${PROJECT_SOURCE_DIR}/packaging/third-party-notices.py\")")
  install(SCRIPT packaging/GzpeekWindowsDocs.cmake)
else()
  install(TARGETS gzpeek RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  # Where the install strips (cmake --install --strip, and CPack's packages), strip as
  # dh_strip strips Debian's programs: .comment and .note hold only the toolchain's
  # names and versions.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:gzpeek>\"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"stripping gzpeek's .comment and .note failed\")
      endif()
    endif()")
  configure_file("${gzpeek_changelog}" changelog COPYONLY)  # read by GzpeekVersion.cmake
  # Debian keeps every package's licence in /usr/share/doc/PACKAGE/copyright: there it
  # is the only licence file. A gzpeek with GCC's runtime built in says so there too.
  file(READ LICENSE copyright)
  if(NOT gzpeek_link_mode STREQUAL "SHARED")
    string(REGEX MATCH "^[0-9]+" GZPEEK_GCC_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
    configure_file(packaging/gcc-runtime-notice.in gcc-runtime-notice @ONLY)
    file(READ "${PROJECT_BINARY_DIR}/gcc-runtime-notice" notice)
    string(APPEND copyright "${notice}")
  endif()
  file(WRITE "${PROJECT_BINARY_DIR}/copyright" "${copyright}")
  # Both are installed compressed; -n leaves out the time stamp, so that the files are
  # the same from build to build.
  add_custom_command(OUTPUT gzpeek.1.gz changelog.gz
    COMMAND gzip -9nkf gzpeek.1 changelog
    DEPENDS "${PROJECT_BINARY_DIR}/gzpeek.1" "${PROJECT_BINARY_DIR}/changelog"
    COMMENT "Compressing the manual page and the changelog")
  add_custom_target(gzpeek_docs ALL DEPENDS gzpeek.1.gz changelog.gz)
  install(FILES "${PROJECT_BINARY_DIR}/gzpeek.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES README.md "${PROJECT_BINARY_DIR}/copyright" "${PROJECT_BINARY_DIR}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")

  # `cmake --build BUILD --target uninstall` removes what the last whole install of the
  # build put in place: the files of its install_manifest.txt, under the DESTDIR that
  # install was given, which it records beside the manifest (CMake's manifest leaves it
  # out); then gzpeek's own folder of docs, where that leaves it empty. The tests
  # install one component, and leave both records alone.
  install(CODE "
    if(NOT CMAKE_INSTALL_COMPONENT)
      set(gzpeek_destdir \"\$ENV{DESTDIR}\")
      if(gzpeek_destdir)
        get_filename_component(gzpeek_destdir \"\${gzpeek_destdir}\" ABSOLUTE)
      endif()
      file(WRITE \"${PROJECT_BINARY_DIR}/install_destdir.txt\" \"\${gzpeek_destdir}\")
    endif()")
  add_custom_target(uninstall
    COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${PROJECT_BINARY_DIR}"
      "-DOWN_FOLDER=${CMAKE_INSTALL_FULL_DOCDIR}" -P "${PROJECT_SOURCE_DIR}/packaging/GzpeekUninstall.cmake"
    VERBATIM)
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
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/GzpeekCPackOptions.cmake")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/GzpeekPackedExe.cmake")
  set(CPACK_SYSTEM_NAME "${GZPEEK_WINDOWS_SYSTEM}")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  if(GZPEEK_DEB_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${GZPEEK_DEB_ARCHITECTURE}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # A build with shared libraries depends on the packages that hold them, zlib1g among them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)

if(WIN32)
  # The installer beside the zip: the same files, in Program Files, with the folder on
  # the system PATH. CPack has no generator for wixl: cmake --build . --target gzpeek_msi.
  set(GZPEEK_MSI "gzpeek-${PROJECT_VERSION}-${GZPEEK_WINDOWS_SYSTEM}.msi")
  add_custom_target(gzpeek_msi
    COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DVERSION=${PROJECT_VERSION}"
      "-DSYSTEM=${GZPEEK_WINDOWS_SYSTEM}" "-DMANUFACTURER=${CPACK_PACKAGE_VENDOR}"
      "-DDESCRIPTION=${PROJECT_DESCRIPTION}" "-DOUTPUT=${GZPEEK_MSI}"
      -P "${PROJECT_SOURCE_DIR}/packaging/GzpeekMsi.cmake"
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    COMMENT "Building ${GZPEEK_MSI}"
    VERBATIM)
  add_dependencies(gzpeek_msi gzpeek)
endif()
