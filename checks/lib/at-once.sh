# shellcheck shell=bash
# Sourced by the checks that run independent parts side by side.
#
#   at_once FUNCTION ITEM...
#     Runs FUNCTION ITEM for every ITEM at once, each a job of its own with its output
#     apart and set -e in force inside it; then prints each one's output in the order
#     given, and a line naming each that failed. Fails if any failed, and with no
#     ITEM, since that checks nothing.
#
#     Call it as a command of its own, under set -e. From an if, a ! or a || or &&
#     list, bash turns set -e off in all that the call runs, its jobs too, and a job
#     whose middle step fails would go on and end well: so called, it runs nothing,
#     says why, and fails with status 2.

at_once() {
  local function=$1 item outputs status=0 probe=0 job
  shift
  if [ $# -eq 0 ]; then
    echo "at_once: no ITEM given to run $function on: nothing to run" >&2
    return 2
  fi
  # A job that fails at its first step stops there only where set -e is in force.
  (false; true) &
  wait "$!" || probe=$?
  if [ "$probe" -eq 0 ]; then
    echo "at_once: set -e is off here (a call from an if, a ! or a || or && list, or no set -e): a failing step would not stop $function; nothing run" >&2
    return 2
  fi
  local -A pid_of
  outputs=$(mktemp -d)
  for item in "$@"; do
    "$function" "$item" >"$outputs/$item" 2>&1 &
    pid_of[$item]=$!
  done
  for item in "$@"; do
    job=0
    wait "${pid_of[$item]}" || job=$?
    cat "$outputs/$item"
    if [ "$job" -ne 0 ]; then
      echo "at_once: $function $item failed (status $job)" >&2
      status=1
    fi
  done
  rm -rf "$outputs"
  return "$status"
}
