#!/usr/bin/env bash
# Replaces the tables between the race markers of README.md with the lines of a benchmark run:
# race lines ("race program/name anchor median p25..p75 [note]") and the start-up counts
# ("startup program/case N instructions"). Races against other software, races against our own
# loops (a reference written in the bench, or our code before a change) and absolute aims (a
# second, 64 MB, the budgets, the step before ours in CUPS's chain doing other work) go in tables
# of their own: only the first say how we stand against an alternative.
#   bench/readme_table.sh RUN_OUTPUT README.md
set -euo pipefail
results=$1
readme=$2
table=$(mktemp)
# Anchors that are our own code.
own="plain_loops floyd-steinberg-loop tiled-threshold-loop flat-array unclipped_outline unoptimised unmasked every_pair pattern32 one_call_per_character plain_24bit_rows letter_20_pages_x25"
# Anchors that are aims rather than an alternative doing the same work.
aims="one_second 64_MB overhead+budgets gstoraster gstoraster_drained"
machine="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores"
rows() {  # rows of the races of one kind: other (0), own (1) or aim (2)
  awk -v want="$1" -v own="$own" -v aims="$aims" -v machine="$machine" '
    BEGIN {
      n = split(own, list, " "); for (i = 1; i <= n; ++i) kind[list[i]] = 1
      n = split(aims, list, " "); for (i = 1; i <= n; ++i) kind[list[i]] = 2
    }
    $1 == "race" && (($3 in kind) ? kind[$3] : 0) == want {
      note = ""; tail = want == 2 ? " " machine " |" : ""
      if ($4 == "FAILED") { for (i = 5; i <= NF; ++i) note = note " " $i; printf "| %s | %s | FAILED:%s | |%s\n", $2, $3, note, tail }
      else { for (i = 6; i <= NF; ++i) note = note " " $i; printf "| %s | %s | %s | %s%s |%s\n", $2, $3, $4, $5, note, tail }
    }' "$results"
}
{
  echo "Against other software (pixman, Little CMS, jbigkit, Ghostscript) and the machine's limits"
  echo "(memcpy, memset):"
  echo
  echo "| Race | Anchor | Anchor time / our time | p25..p75 |"
  echo "|---|---|---|---|"
  rows 0
  echo
  echo "Against our own loops: a plain reference written in the bench, or our code before a change"
  echo "(not competitors; the ratio is what the change bought):"
  echo
  echo "| Race | Anchor | Anchor time / our time | p25..p75 |"
  echo "|---|---|---|---|"
  rows 1
  echo
  echo "Absolute aims (a second, 64 MB, the engine's budgets) and the step before ours in CUPS's chain,"
  echo "which does other work: the ratio is the aim over what we took (above 1: within it), on the"
  echo "machine named beside it:"
  echo
  echo "| Measure | Aim | Aim / ours | p25..p75 | Machine |"
  echo "|---|---|---|---|---|"
  rows 2
  echo
  echo "Start-up, instructions of whole processes counted by callgrind (a count, not a time):"
  echo
  echo "| Process | Instructions |"
  echo "|---|---|"
  awk '$1 == "startup" { printf "| %s | %s |\n", $2, $3 }' "$results"
  echo
  echo "Last run: $(date -u '+%Y-%m-%d %H:%M UTC') on $machine, one core pinned."
} >"$table"
awk -v table="$table" '
  /<!-- races -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
  /<!-- \/races -->/ { skip = 0 }
  !skip { print }
' "$readme" >"$readme.new"
mv "$readme.new" "$readme"
rm -f "$table"
