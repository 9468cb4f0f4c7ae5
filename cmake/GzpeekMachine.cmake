# The Linux machines of machines.txt, as scripts/lib/machines.sh reads it: the table
# has that one reader, so that the build and the scripts cannot see two tables.
#
# gzpeek_machine_facts(ARCH PREFIX) sets PREFIX_TRIPLET, PREFIX_PROCESSOR,
# PREFIX_TARBALL, PREFIX_READELF, PREFIX_FILE, PREFIX_ORDER, PREFIX_EMULATOR,
# PREFIX_ZLIB and PREFIX_TITLE to the fields of ARCH's row (a field of - to ""), and
# stops with the reader's message for a malformed table or an unknown machine. A third
# argument names another table than machines.txt (checks/machines_test.sh's).
function(gzpeek_machine_facts arch prefix)
  set(reader "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/lib/machines.sh")
  execute_process(COMMAND bash "${reader}" --cmake "${arch}" "${ARGV2}"
    OUTPUT_VARIABLE facts ERROR_VARIABLE why RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzpeek: ${why}")
  endif()
  # One field a line.
  string(REGEX REPLACE "\n$" "" facts "${facts}")
  string(REPLACE "\n" ";" facts "${facts}")
  set(index 0)
  foreach(field TRIPLET PROCESSOR TARBALL READELF FILE ORDER EMULATOR ZLIB TITLE)
    list(GET facts ${index} value)
    if(value STREQUAL "-")
      set(value "")
    endif()
    set(${prefix}_${field} "${value}" PARENT_SCOPE)
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()
