#!/usr/bin/env bash
# Previews every program of the shared NC program corpus with kestrin-host of each tree given
# (default: build/later and build/earlier) and checks that none ends other than with exit status
# 0 or 1 (1: the program has rejected lines). Writes each program's page and picture under
# TREE/preview-corpus/, and prints the kinds of warning with their counts and the size of the
# picture of the corpus's largest program (iso/*Skull_Finishing*).
#
#   scripts/preview-corpus.sh [TREE...]
#
# The corpus is where scripts/corpus.sh finds it. Without a corpus the script ends with exit
# status 77 (skipped).
set -uo pipefail
cd "$(dirname "$0")/.."

corpus=$(scripts/corpus.sh)
if [ -z "$corpus" ]; then
  echo "preview-corpus: no corpus folder found; set KESTRIN_CORPUS (skipped)"
  exit 77
fi

trees=("$@")
[ ${#trees[@]} -eq 0 ] && trees=(build/later build/earlier)
status=0
for tree in "${trees[@]}"; do
  host=$tree/kestrin-host
  if [ ! -x "$host" ]; then
    echo "preview-corpus: no $host; build the tree first" >&2
    exit 2
  fi
  out=$tree/preview-corpus
  rm -rf "$out"
  mkdir -p "$out"
  programs=0 failed=0
  for file in "$corpus"/*/*; do
    [ -f "$file" ] || continue
    case "$file" in *.md | *.tsv) continue ;; esac
    programs=$((programs + 1))
    name=$(basename "$(dirname "$file")")__$(basename "$file")
    got=0
    "$host" --json preview "$file" -o "$out/pages/" >"$out/$name.jsonl" 2>"$out/$name.stderr" || got=$?
    if [ "$got" -gt 1 ]; then
      echo "FAIL ($tree): $file: exit status $got"
      tail -5 "$out/$name.stderr"
      failed=$((failed + 1))
    fi
  done
  echo "== $tree: $programs programs previewed, $failed failed =="
  [ "$failed" -eq 0 ] || status=1
  echo "warnings by kind:"
  cat "$out"/*.jsonl | grep -o '^{"warning":"[a-z-]*"' | cut -d'"' -f4 | sort | uniq -c |
    sort -rn | sed 's/^/  /'
  for skull in "$out"/pages/*Skull_Finishing*.svg; do
    [ -f "$skull" ] && echo "$(basename "$skull"): $(stat -c %s "$skull") bytes"
  done
done
exit $status
