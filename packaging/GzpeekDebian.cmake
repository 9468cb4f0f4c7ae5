# What Debian's own tools say of this build, before any target is made:
# - GZPEEK_DEB_ARCHITECTURE: the Debian architecture of the programs built (not of the
#   build machine, which is what CPack would take from dpkg --print-architecture);
# - with GZPEEK_DEBIAN_BUILD_FLAGS, the flags that dpkg-buildflags gives Debian's own
#   packages for that architecture, added to the packager's own.
if(NOT WIN32 AND NOT GZPEEK_DEB_ARCHITECTURE)
  find_program(GZPEEK_DPKG_ARCHITECTURE dpkg-architecture)
  if(GZPEEK_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND "${GZPEEK_DPKG_ARCHITECTURE}" -qDEB_HOST_ARCH
      -t "${CMAKE_LIBRARY_ARCHITECTURE}" OUTPUT_VARIABLE deb_architecture
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(GZPEEK_DEB_ARCHITECTURE "${deb_architecture}" CACHE STRING "Debian architecture of the .deb")
endif()

option(GZPEEK_DEBIAN_BUILD_FLAGS "Add the flags dpkg-buildflags gives Debian's packages" OFF)
# Every hardening feature, as a package with hardening=+all gets. The build maps its
# own source folder out of its debugging data: fixfilepath and fixdebugpath would map
# the caller's working directory instead.
set(GZPEEK_DEB_BUILD_MAINT_OPTIONS "hardening=+all reproducible=-fixfilepath,-fixdebugpath"
  CACHE STRING "DEB_BUILD_MAINT_OPTIONS for dpkg-buildflags")
if(GZPEEK_DEBIAN_BUILD_FLAGS)
  find_program(GZPEEK_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  if(NOT GZPEEK_DEB_ARCHITECTURE)
    message(FATAL_ERROR "GZPEEK_DEBIAN_BUILD_FLAGS: no Debian architecture for this target")
  endif()
  # CPPFLAGS before CXXFLAGS, as dpkg's own make rules pass them; CMake has no CPPFLAGS.
  foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env
      "DEB_BUILD_MAINT_OPTIONS=${GZPEEK_DEB_BUILD_MAINT_OPTIONS}"
      "DEB_HOST_ARCH=${GZPEEK_DEB_ARCHITECTURE}"
      "${GZPEEK_DPKG_BUILDFLAGS}" --get ${kind}
      OUTPUT_VARIABLE deb_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
    endif()
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${deb_CPPFLAGS} ${deb_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${deb_LDFLAGS}")
  message(STATUS "Debian's build flags: ${deb_CPPFLAGS} ${deb_CXXFLAGS} | ${deb_LDFLAGS}")
endif()
