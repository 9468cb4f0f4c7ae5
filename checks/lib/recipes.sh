# shellcheck shell=bash
# Sourced by the checks that run a guide's recipes as written.
#
#   recipe GUIDE NAME
#     Prints the sh block that follows the line "<!-- recipe: NAME -->" in GUIDE, without
#     the indentation it has in a list; fails, saying so, where GUIDE has no such recipe,
#     more than one, or one without a block.
recipe() {
  local count text
  count=$(grep -cF -- "<!-- recipe: $2 -->" "$1") || count=0
  [ "$count" -eq 1 ] || { echo "recipes: ${1##*/} has $count recipes named $2, not one" >&2; return 1; }
  # shellcheck disable=SC2016 # awk's own fields
  text=$(awk -v mark="<!-- recipe: $2 -->" '
    index($0, mark) { found = 1; next }
    found && !inside { if ($0 ~ /^[[:space:]]*```sh$/) { inside = 1; indent = match($0, /[^ ]/) - 1; next } exit }
    inside && /^[[:space:]]*```$/ { exit }
    inside { print substr($0, indent + 1) }' "$1")
  [ -n "$text" ] || { echo "recipes: the recipe $2 of ${1##*/} has no sh block right after its mark" >&2; return 1; }
  printf '%s\n' "$text"
}
