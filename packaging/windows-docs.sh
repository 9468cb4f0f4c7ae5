#!/usr/bin/env bash
# Writes the Windows zip's README.txt (the manual page rendered as plain text) and
# LICENSE.txt, both with CR LF line ends.
#
#   windows-docs.sh GROFF MANUAL_PAGE LICENSE OUTPUT_DIR
set -eu -o pipefail

groff=$1 page=$2 license=$3 out=$4
mkdir -p "$out"
# Plain ASCII: no overstrikes for bold and underline (-c -b -o -u), no escape codes;
# neither hyphenated (-rHY=0) nor justified (.na after .TH): easier to read as a file.
sed '/^\.TH /a .na' "$page" | "$groff" -man -rHY=0 -Tascii -P-cbou | sed 's/$/\r/' >"$out/README.txt.tmp"
sed 's/$/\r/' "$license" >"$out/LICENSE.txt"
mv "$out/README.txt.tmp" "$out/README.txt"
