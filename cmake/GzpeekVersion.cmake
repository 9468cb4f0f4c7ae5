# gzpeek's version and the date of its release, read from the newest entry of
# packaging/changelog, so that the program, its packages, its manual page and its
# changelog cannot disagree: sets gzpeek_version (X.Y.Z) and GZPEEK_MAN_DATE
# (YYYY-MM-DD). Included before project(), which takes the version.
# Without "..": Ninja takes two spellings of one input for two files that one rule makes.
get_filename_component(gzpeek_changelog "${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog" ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${gzpeek_changelog}")
# The entry's first line, "gzpeek (X.Y.Z) ...", and its sign-off, " -- NAME  DATE".
file(STRINGS "${gzpeek_changelog}" gzpeek_entry_head LIMIT_COUNT 1 REGEX "^gzpeek \\(")
file(STRINGS "${gzpeek_changelog}" gzpeek_entry_end LIMIT_COUNT 1 REGEX "^ -- ")
if(NOT gzpeek_entry_head MATCHES "^gzpeek \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "${gzpeek_changelog}: the newest entry names no version X.Y.Z")
endif()
set(gzpeek_version "${CMAKE_MATCH_1}")
# RFC 5322's date, as dpkg writes it: "Wed, 23 Dec 2026 00:00:00 +0000".
if(NOT gzpeek_entry_end MATCHES "  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${gzpeek_changelog}: the newest entry's sign-off has no date")
endif()
set(gzpeek_day "${CMAKE_MATCH_1}")
set(gzpeek_year "${CMAKE_MATCH_3}")
set(gzpeek_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND gzpeek_months "${CMAKE_MATCH_2}" gzpeek_month)
if(gzpeek_month LESS 0)
  message(FATAL_ERROR "${gzpeek_changelog}: no month ${CMAKE_MATCH_2} in the newest entry's date")
endif()
math(EXPR gzpeek_month "${gzpeek_month} + 1")
foreach(part IN ITEMS gzpeek_month gzpeek_day)
  if(${part} LESS 10)
    string(PREPEND ${part} 0)
  endif()
endforeach()
set(GZPEEK_MAN_DATE "${gzpeek_year}-${gzpeek_month}-${gzpeek_day}")
