#!/usr/bin/env bash
# A first look at kestrin: sets up, builds the plug-in and kestrin-host in the later (64-bit)
# tree, and runs kestrin-host on the examples: the three NC programs, the previews of three of
# them (written under build/later/previews/), one scenario with the four controller commands, one
# block and one expression.
#
# Exit status: 0 when everything built and every run ended as the examples intend (the program
# with parse errors rejects its blocks on purpose), 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

echo "== setting up: the packages that the build needs =="
scripts/setup.sh build
echo "everything is installed"

echo
echo "== building the plug-in and kestrin-host in build/later =="
log=build/main-job-build.log
# The first look needs neither the tests nor the benchmarks (nor their libraries).
build_logged --whole-log main-job "the build" "$log" later -DKESTRIN_TESTS=OFF \
  -DKESTRIN_BENCHMARKS=OFF --target kestrin-host || exit 1
host=build/later/kestrin-host
echo "built build/later/libkestrin.so and $host (build log: $log)"

# The command line as one would type it: arguments with blanks or shell characters in quotes.
shown() {
  local arg line=""
  for arg in "$@"; do
    if [[ $arg =~ ^[A-Za-z0-9_./=+-]+$ ]]; then line+=" $arg"; else line+=" '$arg'"; fi
  done
  echo "\$$line"
}

status=0
# run EXPECTED TITLE ARGS...: one kestrin-host run with a heading, its output and its exit status.
run() {
  local expected=$1 title=$2
  shift 2
  echo
  echo "== $title =="
  shown "$host" "$@"
  local got=0
  "$host" "$@" 2>&1 || got=$?
  if [ "$got" -eq "$expected" ]; then
    echo "(exit status $got, as intended)"
  else
    echo "main-job: exit status $got, expected $expected" >&2
    status=1
  fi
}

run 0 "an NC program: a rectangular pocket; its summary" program examples/pocket.nc
run 0 "an NC program: a drilling pattern driven by R parameters" program examples/drilling.nc
run 1 "an NC program of rejected blocks, each shown as FILE:LINE:COL: error: MESSAGE" \
  program examples/parse-errors.nc

previews=build/later/previews
run 0 "previews of the example programs: each toolpath as a page and a picture" \
  preview examples/pocket.nc examples/drilling.nc examples/shapes.nc -o "$previews/"
echo "Open a preview in a browser, for instance: file://$(pwd)/$previews/pocket.html"

echo
echo "The runs below show each operation that the host runs on the plug-in on a line that starts"
echo "with '>'; under it each call that the plug-in made into host objects (o1, o2, ... and p1, ..."
echo "name host objects), the result and the error slot after '=', and after 'held' the host"
echo "objects to which the plug-in still holds references."
run 0 "a scenario: the four controller commands, with every call into the channel" \
  scenario examples/commands.json
run 0 "one block, with every call that the plug-in makes and what it still holds" \
  block 'N10 G1 X=R1*2 F500 ;feed move'
run 0 "one expression and its tree" expr 'R1/R2-3'

echo
if [ "$status" -eq 0 ]; then
  echo "Every run ended as intended."
else
  echo "main-job: some runs did not end as intended (see above)." >&2
fi
echo "More: $host --help; the other examples in examples/README.md;"
echo "scripts/test.sh builds both host generations and runs every test."
exit $status
