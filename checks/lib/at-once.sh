# shellcheck shell=bash
# Sourced by the checks that run independent parts side by side.
#
#   at_once FUNCTION ITEM...
#     Runs FUNCTION ITEM for every ITEM at once, each a job of its own with its output
#     apart (and set -e in force inside it, which a function called from an if or a ||
#     list would lose); then prints each one's output in the order given. Fails if any
#     failed.

at_once() {
  local function=$1 item outputs status=0
  shift
  local -A pid_of
  outputs=$(mktemp -d)
  for item in "$@"; do
    "$function" "$item" >"$outputs/$item" 2>&1 &
    pid_of[$item]=$!
  done
  for item in "$@"; do
    wait "${pid_of[$item]}" || status=1
    cat "$outputs/$item"
  done
  rm -rf "$outputs"
  return "$status"
}
