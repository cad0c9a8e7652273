#!/usr/bin/env bash
# Writes samples/<name>.bin from each section "[name]" of
# samples/captures.txt (two-hex-digit tokens, '#' comments), and checks that
# each capture's command_length (octets 0 to 3, big-endian) is its size.
# Usage: samples/make_captures.sh [captures.txt [out_dir]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${1:-$here/captures.txt}
out=${2:-$here}
mkdir -p "$out"

# One line per section: the name, then its bytes as \xHH escapes.
sections=$(awk '
  { sub(/#.*/, "") }
  {
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^\[[A-Za-z0-9_]+\]$/) {
        if (name != "") print name, bytes
        name = substr($i, 2, length($i) - 2); bytes = ""
      } else if ($i ~ /^[0-9A-Fa-f][0-9A-Fa-f]$/ && name != "") {
        bytes = bytes "\\x" $i
      } else {
        printf "%s:%d: not a byte or a section: %s\n", FILENAME, NR, $i > "/dev/stderr"
        bad = 1
      }
    }
  }
  END { if (name != "") print name, bytes; exit bad }
' "$src")

status=0
while read -r name bytes; do
  file=$out/$name.bin
  printf "$bytes" >"$file"
  size=$(wc -c <"$file")
  length=$(od -An -N4 -tu1 "$file" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }')
  if [ "$size" -lt 16 ] || [ "$length" != "$size" ]; then
    echo "$name: command_length ${length:-?} but $size octets" >&2
    status=1
  fi
done <<<"$sections"
exit $status
