# shellcheck shell=bash
# Sourced by the notices and SBOM tests: their own reading of what gzpeek.exe carries
# from a Debian package, apart from the code that writes the notices and SBOMs.
#
#   library_folders PACKAGE FILE...
#     Prints the folders of PACKAGE's copyright file that the linked FILEs are built
#     from, one a line ("*": the stanza for every file no other names): MinGW-w64's
#     winpthreads from its own folder, its C runtime and import libraries from
#     mingw-w64-crt/, anything else from the whole package.
#
#   applying_lines COPYRIGHT_FILE FOLDER...
#     Prints every line of the Files stanzas of a machine-readable copyright file
#     that apply to a library built from the FOLDERs, and of the standalone licence
#     paragraphs that they name without a text of their own; a line that points to
#     /usr/share/common-licenses is left out (the notices name the text there instead).
#
#   notices_entry NOTICES HEADER
#     Prints the entry under the line HEADER of a notices file with LF line ends: what
#     follows its rule, up to the next entry's rule.
#
#   licence_names ENTRY_TEXT
#     Prints the licence names on the License lines of a notices entry, one a line.

library_folders() {
  local package=$1
  shift
  case "$package" in
  mingw-w64-*-dev)
    if grep -qE '/lib(win)?pthread\.a$' <<<"$(printf '%s\n' "$@")"; then
      echo mingw-w64-libraries/winpthreads/
    else
      printf '%s\n' '*' mingw-w64-crt/
    fi
    ;;
  *) echo '*' ;;
  esac
}

applying_lines() {
  local file=$1
  shift
  # Paragraph mode: one record a stanza. Its tests are not built into winpthreads.
  awk -v folders="$*" '
    BEGIN { RS = ""; FS = "\n"; n = split(folders, folder, " ") }
    function applies(pattern,   i) {
      if (index(pattern, "mingw-w64-libraries/winpthreads/tests_pthread/") == 1) return 0
      for (i = 1; i <= n; i++)
        if ((folder[i] == "*" && pattern == "*") || (folder[i] != "*" && index(pattern, folder[i]) == 1))
          return 1
      return 0
    }
    NR == 1 { next }
    {
      stanza[NR] = $0
      if ($1 !~ /^Files:/) { standalone[NR] = $1; next }
      hit = 0
      for (i = 1; i <= NF && (i == 1 || $i ~ /^[ \t]/); i++) {
        line = $i
        sub(/^Files:/, "", line)
        count = split(line, patterns, /[ \t]+/)
        for (j = 1; j <= count; j++) if (patterns[j] != "" && applies(patterns[j])) hit = 1
      }
      if (!hit) next
      kept[NR] = 1
      for (i = 1; i <= NF; i++) if ($i ~ /^License:/ && (i == NF || $(i + 1) !~ /^ /)) {
        count = split(substr($i, 9), names, /[ \t]+/)
        for (j = 1; j <= count; j++) if (names[j] != "and" && names[j] != "or") untexted[names[j]] = 1
      }
    }
    END {
      for (r in standalone) {
        name = standalone[r]
        sub(/^License:[ \t]*/, "", name)
        if (name in untexted) kept[r] = 1
      }
      for (r = 2; r <= NR; r++) if (r in kept) {
        count = split(stanza[r], lines, "\n")
        for (i = 1; i <= count; i++) if (index(lines[i], "/usr/share/common-licenses/") == 0) print lines[i]
      }
    }' "$file"
}

notices_entry() {
  awk -v header="$2" '
    /^=+$/ { if (inside && seen) exit; if (inside) { seen = 1; next } }
    inside && seen { print; next }
    $0 == header { inside = 1 }' "$1"
}

licence_names() {
  # shellcheck disable=SC2312 # a pipeline: every script that sources this runs with pipefail
  awk '/^License:/ { for (i = 2; i <= NF; i++) if ($i != "and" && $i != "or") print $i }' <<<"$1" |
    LC_ALL=C sort -u
}
