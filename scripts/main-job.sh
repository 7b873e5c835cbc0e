#!/usr/bin/env bash
# A first look at kestrin: sets up, builds the plug-in and kestrin-host in the later (64-bit)
# tree, and runs kestrin-host on the examples: the three NC programs, one scenario with the four
# controller commands, one block and one expression.
#
# Exit status: 0 when everything built and every run ended as the examples intend (the program
# with parse errors rejects its blocks on purpose), 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

if ! compgen -G "sim/*.cpp" >/dev/null; then
  echo "main-job: kestrin-host needs the simulated host, and sim/ has no sources yet" >&2
  exit 1
fi

echo "== building the later tree (build/later) =="
cmake --preset later >/dev/null
cmake --build --preset later --target kestrin-host
host=build/later/kestrin-host

status=0
# run EXPECTED TITLE ARGS...: one kestrin-host run with a heading, and its exit status.
run() {
  local expected=$1 title=$2
  shift 2
  echo
  echo "== $title =="
  echo "\$ $host $*"
  local got=0
  "$host" "$@" || got=$?
  echo "(exit status $got)"
  if [ "$got" -ne "$expected" ]; then
    echo "main-job: expected exit status $expected" >&2
    status=1
  fi
}

run 0 "an NC program: a rectangular pocket" program examples/pocket.nc
run 0 "an NC program: a drilling pattern driven by R parameters" program examples/drilling.nc
run 1 "an NC program in which every block shows one kind of parse error" \
  program examples/parse-errors.nc
run 0 "a scenario: the four controller commands on one channel" scenario examples/commands.json
run 0 "one block, with every call that the plug-in makes" block 'N10 G1 X=R1*2 F500 ;feed move'
run 0 "one expression and its tree" expr 'R1/R2-3'
exit $status
