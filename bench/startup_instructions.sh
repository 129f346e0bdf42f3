#!/usr/bin/env bash
# Instructions (valgrind's callgrind, which counts and does not time) of whole processes that do
# almost nothing but start: faxrender on the job without pages (samples/fax_job_nopages.txt
# through spoolc) and jbigenc on an 8 x 8 page, beside pbmtojbg on the same page. Most of each
# is the dynamic loader mapping and relocating the process's shared objects.
#   bench/startup_instructions.sh [build folder with bin/ (default: build)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

"$build/bin/spoolc" -o "$work/nopages.spl" "$root/samples/fax_job_nopages.txt"
printf 'P4\n8 8\n\x81\x42\x24\x18\x18\x24\x42\x81' > "$work/small.pbm"
printf 'startup faxrender/empty_job %s instructions\n' "$(count "$build/bin/faxrender" -q -o "$work/nopages.fax" "$work/nopages.spl")"
printf 'startup jbigenc/small_page %s instructions\n' "$(count "$build/bin/jbigenc" "$work/small.pbm" "$work/ours.bie")"
printf 'startup pbmtojbg/small_page %s instructions\n' "$(count /usr/bin/pbmtojbg -q -s 8 -m 0 -p 72 "$work/small.pbm" "$work/theirs.bie")"
