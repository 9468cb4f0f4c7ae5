# Run when gzpeek.exe is installed or packed: writes README.txt (the manual page as
# plain text), LICENSE.txt and THIRD-PARTY-NOTICES.txt (from the link map) beside it,
# every text with CR LF line ends. The install rule sets the gzpeek_* paths.
set(gzpeek_destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# What each text needs, and why, so that a host without it is told what to install.
include("${gzpeek_packaging_dir}/GzpeekRequireTools.cmake")
gzpeek_require_tools("Packaging gzpeek.exe"
  "bash|runs the script that writes README.txt and LICENSE.txt"
  "groff|renders README.txt from the manual page (Debian package groff-base)"
  "python3|writes THIRD-PARTY-NOTICES.txt (Debian package python3)"
  "dpkg|names the package of each library in THIRD-PARTY-NOTICES.txt"
  "dpkg-query|gives each such package's version")

foreach(step IN ITEMS
    "${gzpeek_tool_bash};${gzpeek_packaging_dir}/windows-docs.sh;${gzpeek_tool_groff};${gzpeek_manual_page};${gzpeek_license};${gzpeek_destination}"
    "${gzpeek_tool_python3};-B;${gzpeek_notices_script};${gzpeek_link_map};gzpeek.exe;${gzpeek_destination}/THIRD-PARTY-NOTICES.txt")
  # -B: no bytecode beside the sources, which a release packs.
  execute_process(COMMAND ${step} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN step " " command)
    message(FATAL_ERROR "${command} failed (${status})")
  endif()
endforeach()
foreach(text IN ITEMS README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
  message(STATUS "Installing: ${gzpeek_destination}/${text}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${gzpeek_destination}/${text}")
endforeach()
