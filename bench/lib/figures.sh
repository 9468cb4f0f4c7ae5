# shellcheck shell=bash
# Sourced by the benchmarks: the head of the figures file each writes beside itself.
#
#   figures_header TITLE COMMAND...
#     Prints the title, then the date, the commit, the command and the machine of
#     this run, so that a figure says where it came from.
figures_header() {
  local title=$1 memory system day commit cores machine
  shift
  day=$(date -u +%F)
  commit=$(git rev-parse --short HEAD 2>/dev/null) || commit='(no git)'
  cores=$(nproc)
  machine=$(uname -m)
  memory=$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
  system=$(. /etc/os-release && echo "$PRETTY_NAME")
  echo "# $title"
  echo
  echo "Measured on $day at commit $commit"
  echo "by \`$*\`, on $cores cores and $memory, $system, $machine."
}
