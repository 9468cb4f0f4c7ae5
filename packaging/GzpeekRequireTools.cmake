# gzpeek_require_tools(WHAT "NAME|WHY"...): finds each program NAME and sets
# gzpeek_tool_NAME to its path; if any is missing, stops with one message that names
# every missing program and why WHAT needs it, so that a host is told all it lacks.
function(gzpeek_require_tools what)
  set(missing "")
  foreach(tool IN LISTS ARGN)
    string(REPLACE "|" ";" tool "${tool}")
    list(GET tool 0 name)
    list(GET tool 1 why)
    find_program(gzpeek_tool_${name} "${name}")
    if(NOT gzpeek_tool_${name})
      string(APPEND missing "\n  ${name}: ${why}")
    endif()
    set(gzpeek_tool_${name} "${gzpeek_tool_${name}}" PARENT_SCOPE)
  endforeach()
  if(missing)
    message(FATAL_ERROR "${what} needs tools that this host lacks:${missing}")
  endif()
endfunction()
