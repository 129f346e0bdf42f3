#!/usr/bin/env bash
# Instructions (valgrind's callgrind, which counts and does not time) of whole processes that do
# little but start: faxrender on the job without pages (samples/fax_job_nopages.txt through
# spoolc) and on a one-page letter (48 lines of Liberation Sans 11 pt, written below), jbigenc on
# an 8 x 8 page beside pbmtojbg, and faxview writing a PBM beside jbgtopbm on the same 8 x 8 page
# and on the letter's page, each in a fax job of one page.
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

# A one-page letter in spoolc's text: one font, one text record a line, each character's pen
# position 15 pixels after the last.
letter() {
  awk 'function le32(v) { v = v < 0 ? v + 4294967296 : v; return sprintf("%02x%02x%02x%02x", v % 256, int(v / 256) % 256, int(v / 65536) % 256, int(v / 16777216)) }
    BEGIN {
      n = split("the invoice number of delivery please account payment order received we regards your 2026 March office and terms", words, " ")
      print "signature"; print "stream_version version=2"
      print "job_header job_flags=0x1 copies=1 res_x=204 res_y=196"
      print "page_begin width=1728 height=2292 paper_code=9 paper_name=\"A4\""
      print "font_log id=201 height=-30 weight=400 italic=0 face=\"Liberation Sans\""
      seed = 1
      for (line = 0; line < 48; ++line) {
        text = ""
        while (length(text) < 60) { seed = (seed * 1103515245 + 12345) % 2147483648; text = text (text == "" ? "" : " ") words[1 + int(seed / 65536) % n] }
        baseline = 160 + 42 * line; positions = ""; chars = ""
        for (i = 1; i <= length(text); ++i) {
          positions = positions le32(100 + 15 * (i - 1)) le32(baseline)
          chars = chars sprintf("%02x00", index(" !\"#$%&'\''()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz", substr(text, i, 1)) + 31)
        }
        printf "cmd_text left=0 top=0 right=1728 bottom=2292 font=201 clip=0 brush=0x80000000 count=%d flags=2 mix=13 mix2=11 data=%s%s\n", length(text), positions, chars
      }
      print "page_end sheet_width=1728 sheet_height=2292 paper_code=9 paper_name=\"A4\""
      print "job_end"
    }'
}

# A fax job of one page holding the BIE $1, in chunks of at most 32,768 bytes as the fax module
# writes them.
fax_job() {
  local bie=$1 size offset=0 take
  size=$(stat -c %s "$bie")
  printf '\033%%-12345X@PJL\r\n@PJL SET FAXCOUNT = 0\r\n@PJL SET PAGESTATUS = START\r\n'
  while [ "$offset" -lt "$size" ]; do
    take=$((size - offset < 32768 ? size - offset : 32768))
    printf '@PJL SET IMAGELEN = %d\r\n' "$take"
    tail -c +$((offset + 1)) "$bie" | head -c "$take"
    offset=$((offset + take))
  done
  printf '@PJL SET PAGESTATUS = END\r\n@PJL EOJ\r\n\033%%-12345X\r\n'
}

"$build/bin/spoolc" -o "$work/nopages.spl" "$root/samples/fax_job_nopages.txt"
letter > "$work/letter.txt"
"$build/bin/spoolc" -o "$work/letter.spl" "$work/letter.txt"
printf 'P4\n8 8\n\x81\x42\x24\x18\x18\x24\x42\x81' > "$work/small.pbm"
"$build/bin/jbigenc" "$work/small.pbm" "$work/small.bie"
fax_job "$work/small.bie" > "$work/small.fax"
"$build/bin/faxrender" -q -n 1 -o "$work/letter.fax" "$work/letter.spl"
"$build/bin/faxview" --pbm -o "$work/letter" "$work/letter.fax" >/dev/null
"$build/bin/jbigenc" "$work/letter-001.pbm" "$work/text.bie"
fax_job "$work/text.bie" > "$work/text.fax"
printf 'startup faxrender/empty_job %s instructions\n' "$(count "$build/bin/faxrender" -q -o "$work/nopages.fax" "$work/nopages.spl")"
printf 'startup faxrender/letter_1_page %s instructions\n' "$(count "$build/bin/faxrender" -q -n 1 -o "$work/letter.fax" "$work/letter.spl")"
printf 'startup jbigenc/small_page %s instructions\n' "$(count "$build/bin/jbigenc" "$work/small.pbm" "$work/ours.bie")"
printf 'startup pbmtojbg/small_page %s instructions\n' "$(count /usr/bin/pbmtojbg -q -s 8 -m 0 -p 72 "$work/small.pbm" "$work/theirs.bie")"
for page in small text; do
  printf 'startup faxview/%s_page %s instructions\n' "$page" "$(count "$build/bin/faxview" --pbm -o "$work/fv_$page" "$work/$page.fax")"
  printf 'startup jbgtopbm/%s_page %s instructions\n' "$page" "$(count /usr/bin/jbgtopbm "$work/$page.bie" "$work/jb_$page.pbm")"
  # The same pixels both ways (the two lay out their PBM headers differently).
  if ! cmp -s <(pamtopnm <"$work/fv_$page-001.pbm") <(pamtopnm <"$work/jb_$page.pbm"); then
    echo "startup_instructions.sh: faxview and jbgtopbm decode the $page page differently" >&2
    exit 1
  fi
done
