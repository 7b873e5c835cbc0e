#!/usr/bin/env bash
# The instructions of the parse path, counted by callgrind: figures that do not move with the
# machine's load, for before and after a change. Builds kestrin_passes in the later tree and
# counts, for each set, the instructions inside its measured passes alone:
#
#   full   ParseBlock on every line of the program (ParseExpression for the expression sets)
#   host   the replay of the host calls that those parses make (bench/bench_host.h)
#   own    full - host: the plug-in's own share
#
# and where the full path's instructions go, by source: the parser driver (the generated
# grammars), the scanner (with the real-number conversion), the actions, the front end (the
# entry points, the parse context and stacks, frame/), and the rest (the host's libraries, the
# allocator, the C library).
#
#   scripts/instructions.sh [SET...]     SET: skull pocket long short tool preview (default: these),
#                                        or a whole corpus group: iso rparam (a few minutes each)
#
# For the expression sets the host work is the replay of ParseExpression's host calls, as for the
# blocks. The set `tool` is `kestrin-host program` on Skull: the instructions of ParseBlock inside
# the tool per line (its plug-in loaded as the host loads it, its objects on the untraced host
# core), beside the full path of the skull set. The set `preview` is kestrin-host's preview form
# on Skull against `kestrin-host program` on it, each a whole process: `--json preview` and
# `preview -o FILE.svg` over program. The goals of the instruction counts end the output, each
# beside its figure, for the sets that were counted.
#
# The counts of each set go to build/later/instructions/, one callgrind file per kind and set.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

scripts/setup.sh build bench
corpus=$(scripts/corpus.sh)
if [ -z "$corpus" ]; then
  echo "instructions: no corpus folder found; set KESTRIN_CORPUS" >&2
  exit 2
fi

# The goals: "SET|FIGURE|LIMIT|TITLE", FIGURE own (per unit), tool (the tool's instructions per
# line over the full path's per block of skull), or json and svg (the preview form's whole process
# over program's). The expressions' limit, 2405, halves the own share of 4811 per expression (full
# 9256, host work replayed 4445) that this script counted when the goal was set.
goals=(
  "skull|own|1000|own share per Skull block, instructions"
  "pocket|own|1700|own share per pocket block, instructions"
  "long|own|2405|own share per long expression"
  "tool|tool|1.05|kestrin-host program, ParseBlock per line / full path"
  "preview|json|2|kestrin-host --json preview / program, Skull"
  "preview|svg|1.5|kestrin-host preview -o FILE.svg / program, Skull"
)

build_logged instructions "the build" build/instructions-build.log later -DKESTRIN_BENCHMARKS=ON \
  --target kestrin_passes kestrin-host || exit 1

out=build/later/instructions
mkdir -p "$out"
passes=2
[ $# -eq 0 ] && set -- skull pocket long short tool preview
skullProgram=iso/gsender__Skull_Finishing.gcode

# count KIND ARGS...: runs kestrin_passes under callgrind; prints "INSTRUCTIONS UNITS BYTES".
count() {
  local file=$out/$1.$2.out
  local info
  info=$(KESTRIN_CORPUS=$corpus valgrind --tool=callgrind --collect-atstart=no \
    --toggle-collect='*MeasuredPasses*' --callgrind-out-file="$file" \
    build/later/bench/kestrin_passes "${@:3}" 2>/dev/null)
  local total
  total=$(awk '/^summary:/ { print $2 }' "$file")
  awk -v t="$total" '{ print t, $2 * $4, $6 * $4 }' <<<"$info"
}

# breakdown FILE UNITS: the full path's instructions per unit by the part of the code they ran in.
breakdown() {
  callgrind_annotate --auto=no --inclusive=no --threshold=100 "$1" |
    awk -v units="$2" '
      match($0, /^ *[0-9,]+ +\( *[0-9.]+%\) +/) {
        n = $1; gsub(",", "", n)
        where = substr($0, RLENGTH + 1); sub(/:.*/, "", where)
        if (where ~ /TOTALS/) next
        if (where ~ /_grammar\.(cpp|y)$|parser\/.*driver/) part = "parser driver"
        else if (where ~ /parser\/scanner|fast_float/) part = "scanner"
        else if (where ~ /_actions\.(cpp|h)$/) part = "actions"
        else if (where ~ /^(parser|expression|frame)\//) part = "front end"
        else part = "host libraries, allocator, C library"
        sum[part] += n
      }
      END {
        n = split("parser driver|scanner|actions|front end|host libraries, allocator, C library", order, "|")
        for (i = 1; i <= n; ++i) printf "    %-40s %8.0f\n", order[i], sum[order[i]] / units
      }'
}

# tool: kestrin-host program on Skull under callgrind, counting inside ParseBlock alone; prints
# "INSTRUCTIONS LINES".
count_tool() {
  local file=$out/tool.out
  local summary
  summary=$(valgrind --tool=callgrind --collect-atstart=no \
    --toggle-collect='*ProgramParser::ParseBlock*' --callgrind-out-file="$file" \
    build/later/kestrin-host program -- "$corpus/$skullProgram" 2>/dev/null || true)
  local total lines
  total=$(awk '/^summary:/ { print $2 }' "$file")
  # The tool's summary: "FILE: N lines: ...".
  lines=$(sed -n 's/.*: \([0-9][0-9]*\) lines: .*/\1/p' <<<"$summary" | head -n 1)
  echo "$total $lines"
}

# whole ARGS...: the instructions of one kestrin-host run as a whole process, its output dropped.
whole() {
  local file=$out/whole.out
  valgrind --tool=callgrind --callgrind-out-file="$file" build/later/kestrin-host "$@" \
    >/dev/null 2>&1 || true
  awk '/^summary:/ { print $2 }' "$file"
}

# The figures of the goals, "SET FIGURE VALUE" a line.
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT

printf '%-8s %-40s %8s %10s %10s %10s %9s\n' set program units full/unit host/unit own/unit own/byte
for set in "$@"; do
  case $set in
    skull) args=("$skullProgram") ;;
    pocket) args=(rparam/synth__pocket.mpf) ;;
    iso | rparam) args=("$set") ;;
    long | short) args=() ;;
    tool)
      read -r total lines < <(count_tool)
      awk -v t="$total" -v l="$lines" 'BEGIN {
        printf "%-8s %-40s %8d %10.0f\n", "tool", "kestrin-host program, Skull", l, t / l }'
      awk -v t="$total" -v l="$lines" 'BEGIN { printf "tool line %.6f\n", t / l }' >>"$figures"
      continue
      ;;
    preview)
      skull=$corpus/$skullProgram
      svg=$(mktemp --suffix=.svg)
      program=$(whole program -- "$skull")
      json=$(whole --json preview -- "$skull")
      picture=$(whole preview -o "$svg" -- "$skull")
      rm -f "$svg"
      for figure in "program $program" "json $json" "svg $picture"; do
        read -r kind total <<<"$figure"
        awk -v k="$kind" -v t="$total" -v p="$program" 'BEGIN {
          printf "%-8s %-40s %13.0f instructions, %5.2f of program\n", "preview", k ", Skull", t, t / p }'
      done
      awk -v j="$json" -v s="$picture" -v p="$program" 'BEGIN {
        printf "preview json %.6f\npreview svg %.6f\n", j / p, s / p }' >>"$figures"
      continue
      ;;
    *)
      echo "instructions: unknown set '$set' (skull pocket long short tool preview iso rparam)" >&2
      exit 2
      ;;
  esac
  if [ ${#args[@]} -gt 0 ]; then
    read -r full units bytes < <(count full "$set" full "${args[0]}" $passes)
    read -r host _ _ < <(count host "$set" host "${args[0]}" $passes)
    name=${args[0]}
  else
    read -r full units bytes < <(count full "$set" "$set" $passes)
    read -r host _ _ < <(count host "$set" host "$set" $passes)
    name="ParseExpression, $set expressions"
  fi
  awk -v s="$set" -v p="$name" -v u="$units" -v f="$full" -v h="$host" -v b="$bytes" 'BEGIN {
    printf "%-8s %-40s %8d %10.0f %10.0f %10.0f %9.1f\n", s, p, u / '$passes', f / u, h / u, (f - h) / u, (f - h) / b }'
  awk -v s="$set" -v u="$units" -v f="$full" -v h="$host" 'BEGIN {
    printf "%s own %.6f\n%s full %.6f\n", s, (f - h) / u, s, f / u }' >>"$figures"
  echo "  the full path by part, per unit:"
  breakdown "$out/full.$set.out" "$units"
done
echo "(own: the full path less the host work replayed)"

# The goals of the sets counted: the tool's figure is its ParseBlock per line over the full path
# per block of skull, counted in the same run.
figure() { awk -v s="$1" -v k="$2" '$1 == s && $2 == k { print $3 }' "$figures"; }
toolLine=$(figure tool line)
skullFull=$(figure skull full)
if [ -n "$toolLine" ] && [ -n "$skullFull" ]; then
  awk -v t="$toolLine" -v f="$skullFull" 'BEGIN { printf "tool tool %.6f\n", t / f }' >>"$figures"
fi
printf '\nGoals of the instruction counts\n%-58s %12s %10s\n' "" goal measured
for goal in "${goals[@]}"; do
  IFS='|' read -r set kind limit title <<<"$goal"
  value=$(figure "$set" "$kind")
  if [ -z "$value" ]; then
    printf '%-58s %12s %10s  %s\n' "$title" "<= $limit" - "not run"
  elif awk -v v="$value" -v l="$limit" 'BEGIN { exit !(v <= l) }'; then
    printf '%-58s %12s %10.2f  %s\n' "$title" "<= $limit" "$value" met
  else
    printf '%-58s %12s %10.2f  %s\n' "$title" "<= $limit" "$value" MISSED
  fi
done
