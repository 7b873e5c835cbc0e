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
#   scripts/instructions.sh [SET...]     SET: skull pocket long short (default: these four), or
#                                        a whole corpus group: iso rparam (a few minutes each)
#
# The counts of each set go to build/later/instructions/, one callgrind file per kind and set.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build bench
corpus=$(scripts/corpus.sh)
if [ -z "$corpus" ]; then
  echo "instructions: no corpus folder found; set KESTRIN_CORPUS" >&2
  exit 2
fi

log=build/instructions-build.log
mkdir -p build
if ! { cmake --preset later -DKESTRIN_BENCHMARKS=ON &&
  cmake --build --preset later --target kestrin_passes; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "instructions: the build failed; the whole log is $log" >&2
  exit 1
fi

out=build/later/instructions
mkdir -p "$out"
passes=2
[ $# -eq 0 ] && set -- skull pocket long short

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

printf '%-8s %-40s %8s %10s %10s %10s %9s\n' set program units full/unit host/unit own/unit own/byte
for set in "$@"; do
  case $set in
    skull) args=(iso/gsender__Skull_Finishing.gcode) ;;
    pocket) args=(rparam/synth__pocket.mpf) ;;
    iso | rparam) args=("$set") ;;
    long | short) args=() ;;
    *)
      echo "instructions: unknown set '$set' (skull pocket long short iso rparam)" >&2
      exit 2
      ;;
  esac
  if [ ${#args[@]} -gt 0 ]; then
    read -r full units bytes < <(count full "$set" full "${args[0]}" $passes)
    read -r host _ _ < <(count host "$set" host "${args[0]}" $passes)
    name=${args[0]}
  else
    read -r full units bytes < <(count full "$set" "$set" $passes)
    host=0
    name="ParseExpression, $set expressions"
  fi
  awk -v s="$set" -v p="$name" -v u="$units" -v f="$full" -v h="$host" -v b="$bytes" 'BEGIN {
    printf "%-8s %-40s %8d %10.0f %10.0f %10.0f %9.1f\n", s, p, u / '$passes', f / u, h / u, (f - h) / u, (f - h) / b }'
  echo "  the full path by part, per unit:"
  breakdown "$out/full.$set.out" "$units"
done
if [ " $* " = " skull pocket long short " ]; then
  echo "(own: the full path less the host work replayed; for expressions the whole ParseExpression)"
fi
