# shellcheck shell=bash
# Sourced by the checks that run gzpeek: the line it writes, in one place.
#
#   data_line [--crlf] FILE
#     Prints exactly the line gzpeek writes for the decoded bytes that FILE holds: the
#     label Data: ", the bytes as they are, a closing quote and a newline. With --crlf,
#     each newline, the data's too, as CR LF, as Windows' text-mode output writes it.

data_line() {
  if [ "$1" = --crlf ]; then
    # shellcheck disable=SC2312 # a pipeline: every script that sources this runs with pipefail
    data_line "$2" | sed 's/$/\r/'
    return
  fi
  # One chain: callers compare its output from a condition, where set -e is off.
  printf 'Data: "' && cat "$1" && printf '"\n'
}
