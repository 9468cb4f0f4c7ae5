# Which glibc a Linux build compiles and links against, where it is not the compiler's
# own. Debian's cross compilers look first in /usr/TARGET/include and /usr/TARGET/lib,
# which hold libc6-dev-ARCH-cross, a glibc older than the security-updated multiarch
# libc6-dev:ARCH; a user relinking gzpeek points both at a glibc of their own.
#
# - GZPEEK_GLIBC_INCLUDE_DIRS: the folders of glibc's headers (and the kernel's), in
#   order. The compiler keeps its own C++ and GCC headers in front of them, and
#   searches nothing else (-nostdinc), so that no header of another glibc is read.
# - GZPEEK_GLIBC_LIBRARY_DIR: where the start-up files (crt1.o, rcrt1.o, crti.o) and
#   libc.a are taken from, ahead of the compiler's own (-B for the first, -L for both).
# - GZPEEK_MULTIARCH_GLIBC: both from the target's multiarch folders
#   (/usr/include/TRIPLET and /usr/include, /usr/lib/TRIPLET), where not set.
set(GZPEEK_GLIBC_INCLUDE_DIRS "" CACHE STRING "glibc's header folders, in place of the compiler's own")
set(GZPEEK_GLIBC_LIBRARY_DIR "" CACHE PATH "glibc's start-up files and libraries, ahead of the compiler's own")
option(GZPEEK_MULTIARCH_GLIBC "Take glibc from Debian's multiarch libc6-dev of the target" OFF)

if(GZPEEK_MULTIARCH_GLIBC)
  if(NOT CMAKE_LIBRARY_ARCHITECTURE)
    message(FATAL_ERROR "GZPEEK_MULTIARCH_GLIBC: ${CMAKE_CXX_COMPILER} names no multiarch triplet")
  endif()
  if(NOT GZPEEK_GLIBC_INCLUDE_DIRS)
    set(GZPEEK_GLIBC_INCLUDE_DIRS "/usr/include/${CMAKE_LIBRARY_ARCHITECTURE};/usr/include")
  endif()
  if(NOT GZPEEK_GLIBC_LIBRARY_DIR)
    set(GZPEEK_GLIBC_LIBRARY_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  endif()
endif()

if(GZPEEK_GLIBC_INCLUDE_DIRS)
  # The compiler's own search list, as it prints it for -v.
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -xc++ -E -v -
    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE compiler_says RESULT_VARIABLE status)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=include
    OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT compiler_says MATCHES "search starts here:\n(.*)\nEnd of search list")
    message(FATAL_ERROR "GZPEEK_GLIBC_INCLUDE_DIRS: ${CMAKE_CXX_COMPILER} gave no include search list")
  endif()
  string(REGEX REPLACE "\n *" ";" searched "${CMAKE_MATCH_1}")
  get_filename_component(gcc_include "${gcc_include}" REALPATH)
  set(kept "")
  foreach(folder IN LISTS searched)
    get_filename_component(folder "${folder}" REALPATH)
    # libstdc++'s headers and GCC's own (stddef.h, the intrinsics): the toolchain's.
    if(folder MATCHES "/c\\+\\+/" OR folder MATCHES "/c\\+\\+$" OR folder STREQUAL gcc_include)
      list(APPEND kept "${folder}")
    endif()
  endforeach()
  list(APPEND kept ${GZPEEK_GLIBC_INCLUDE_DIRS})
  set(headers_found OFF)
  foreach(folder IN LISTS GZPEEK_GLIBC_INCLUDE_DIRS)
    if(EXISTS "${folder}/stdio.h")
      set(headers_found ON)
    endif()
  endforeach()
  if(NOT headers_found)
    message(FATAL_ERROR "GZPEEK_GLIBC_INCLUDE_DIRS: no stdio.h in ${GZPEEK_GLIBC_INCLUDE_DIRS}")
  endif()
  add_compile_options(-nostdinc)
  foreach(folder IN LISTS kept)
    add_compile_options("-isystem${folder}")  # joined: a folder may hold a space
  endforeach()
  message(STATUS "gzpeek: glibc's headers from ${GZPEEK_GLIBC_INCLUDE_DIRS}")
endif()

if(GZPEEK_GLIBC_LIBRARY_DIR)
  if(NOT EXISTS "${GZPEEK_GLIBC_LIBRARY_DIR}/libc.a")
    message(FATAL_ERROR "GZPEEK_GLIBC_LIBRARY_DIR: no libc.a in ${GZPEEK_GLIBC_LIBRARY_DIR}")
  endif()
  # The trailing slash: -B takes a prefix, not a folder.
  add_link_options("-B${GZPEEK_GLIBC_LIBRARY_DIR}/" "-L${GZPEEK_GLIBC_LIBRARY_DIR}")
  message(STATUS "gzpeek: glibc's start-up files and libraries from ${GZPEEK_GLIBC_LIBRARY_DIR}")
endif()
