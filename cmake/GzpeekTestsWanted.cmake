# Whether to build the tests, from GZPEEK_BUILD_TESTS: sets gzpeek_tests to ON or OFF.
# ON needs GoogleTest and fails at configure without it, naming the package to install;
# AUTO builds the tests where GoogleTest is found and otherwise says so in one line and
# goes on; OFF never looks. GZPEEK_GTEST_FROM_SOURCE builds it from its sources instead.
set(gzpeek_gtest_packages
  "libgtest-dev (Debian, Ubuntu), gtest-devel (Fedora, RHEL with EPEL), gtest (Arch, openSUSE) or gtest-dev (Alpine)")
string(TOUPPER "${GZPEEK_BUILD_TESTS}" gzpeek_tests_asked)
if(gzpeek_tests_asked STREQUAL "AUTO" OR GZPEEK_BUILD_TESTS)
  if(GZPEEK_GTEST_FROM_SOURCE)
    if(NOT EXISTS "${GZPEEK_GTEST_SOURCE_DIR}/CMakeLists.txt")
      message(FATAL_ERROR "GZPEEK_GTEST_FROM_SOURCE: no GoogleTest sources in ${GZPEEK_GTEST_SOURCE_DIR}"
        " (Debian: package googletest)")
    endif()
    set(GTest_FOUND TRUE)
  else()
    find_package(GTest QUIET)
  endif()
  if(GTest_FOUND)
    set(gzpeek_tests ON)
  elseif(gzpeek_tests_asked STREQUAL "AUTO")
    message(STATUS "gzpeek: the tests are not built: GoogleTest was not found (${gzpeek_gtest_packages})")
    set(gzpeek_tests OFF)
  else()
    message(FATAL_ERROR "GZPEEK_BUILD_TESTS is ${GZPEEK_BUILD_TESTS}, but GoogleTest was not found: "
      "install ${gzpeek_gtest_packages}, or configure with -DGZPEEK_BUILD_TESTS=OFF")
  endif()
else()
  set(gzpeek_tests OFF)
endif()
