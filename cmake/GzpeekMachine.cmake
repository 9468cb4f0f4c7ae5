# The Linux machines of cmake/machines.txt, whose header says what each field means.
#
# gzpeek_machine_facts(ARCH PREFIX) sets PREFIX_TRIPLET, PREFIX_PROCESSOR,
# PREFIX_TARBALL, PREFIX_READELF, PREFIX_FILE, PREFIX_ORDER, PREFIX_EMULATOR,
# PREFIX_ZLIB and PREFIX_TITLE to the fields of ARCH's row (a field of - to ""), and
# stops with an error for a machine the table does not hold.
function(gzpeek_machine_facts arch prefix)
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/machines.txt" rows REGEX "^[a-z0-9]+ *\\|")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE " *\\| *" ";" fields "${row}")
    list(GET fields 0 name)
    if(name STREQUAL arch)
      set(index 1)
      foreach(field TRIPLET PROCESSOR TARBALL READELF FILE ORDER EMULATOR ZLIB TITLE)
        list(GET fields ${index} value)
        string(STRIP "${value}" value)
        if(value STREQUAL "-")
          set(value "")
        endif()
        set(${prefix}_${field} "${value}" PARENT_SCOPE)
        math(EXPR index "${index} + 1")
      endforeach()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "gzpeek: no machine ${arch} in ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/machines.txt")
endfunction()
