# gzpeek_enable_warnings(TARGET): the warning set every gzpeek target is built with.
function(gzpeek_enable_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${GZPEEK_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual
      -Wold-style-cast -Wformat=2 -Wundef -Wnon-virtual-dtor
      -Woverloaded-virtual -Wdouble-promotion -Wimplicit-fallthrough
      $<$<BOOL:${GZPEEK_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()
