#!/usr/bin/env bash
# Writes the fuzzers' seeds into OUT/<target without fuzz_>, one folder each, made afresh:
#   block, expression, commands  the committed seeds in fuzz/seeds/; with the NC program corpus
#                                (scripts/corpus.sh), the first distinct lines of each program as
#                                blocks and the right-hand sides of its parameter assignments as
#                                expressions
#   program, preview             the committed programs in fuzz/seeds/program/ and examples/*.nc;
#                                with the corpus, the first 60 lines of each program (at most 4 KB)
#   scenario                     the committed scenarios in fuzz/seeds/scenario/ and examples/*.json
# The one place that says what each target starts from: reliability.sh and fuzz-campaign.sh ask
# here.
#
#   scripts/fuzz-seeds.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/fuzz-seeds.sh OUT}
rm -rf "$out"
mkdir -p "$out"/{block,expression,commands,program,preview,scenario}
cp fuzz/seeds/block/* "$out/block/"
cp fuzz/seeds/expression/* "$out/expression/"
cp fuzz/seeds/commands/* "$out/commands/"
cp fuzz/seeds/program/* examples/*.nc "$out/program/"
cp fuzz/seeds/scenario/* examples/*.json "$out/scenario/"
corpus=$(scripts/corpus.sh)
if [ -z "$corpus" ]; then
  echo "no NC program corpus found: the committed seeds only"
else
  n=0
  for f in "$corpus"/iso/* "$corpus"/rparam/*; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    awk -v dir="$out/block" -v tag="$n" 'NR <= 4000 && !seen[$0]++ && kept < 40 {
        kept++; name = dir "/c" tag "_" kept; printf "%s", $0 > name; close(name) }' "$f"
    # R1=expression, one seed a right-hand side, without a comment or a line end.
    awk -v dir="$out/expression" -v tag="$n" '{ sub(/\r$/, ""); sub(/;.*/, "") }
        match($0, /^R[0-9]+=[^=]+$/) && !seen[$0]++ && kept < 40 {
        kept++; name = dir "/e" tag "_" kept; printf "%s", substr($0, index($0, "=") + 1) > name
        close(name) }' "$f"
    head -n 60 "$f" | head -c 4096 >"$out/program/p$n"
  done
fi
cp "$out"/program/* "$out/preview/"
