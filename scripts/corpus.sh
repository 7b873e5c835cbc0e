#!/usr/bin/env bash
# Prints the absolute path of the NC program corpus, or nothing when there is none: the folder
# $KESTRIN_CORPUS, or else the first shared/corpus found beside the repository or one folder
# further up. The one place that finds it: bench.sh, reliability.sh and preview-corpus.sh ask here,
# and kestrin_bench takes what bench.sh found from KESTRIN_CORPUS.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${KESTRIN_CORPUS:-}" ]; then
  candidates=("$KESTRIN_CORPUS")
else
  candidates=(../shared/corpus ../../shared/corpus)
fi
for candidate in "${candidates[@]}"; do
  if [ -d "$candidate" ]; then
    (cd "$candidate" && pwd)
    exit 0
  fi
done
