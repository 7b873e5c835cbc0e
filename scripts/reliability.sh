#!/usr/bin/env bash
# Reliability checks, each a step of its own:
#   hostile   the hostile-input cases (tests/conformance/cases/hostile-*.json, however many there
#             are) under AddressSanitizer and UndefinedBehaviorSanitizer (preset sanitize), where
#             stacks are smaller and code is slower than in the other trees
#   sanitize  the whole test suite of the later generation under AddressSanitizer and
#             UndefinedBehaviorSanitizer (preset sanitize, build/sanitize)
#   memcheck  the whole test suite of the later generation (but the deep-tree hostile rows) under
#             valgrind memcheck, the host processes that the conformance cases start included
#             (preset memcheck, build/memcheck)
#   fuzz      the libFuzzer targets of both generations (the plug-in's fuzz_block, fuzz_expression
#             and fuzz_commands, the tools' fuzz_preview, fuzz_scenario and fuzz_program), all
#             twelve at once for FUZZ_SECONDS each (default 120), after their regression inputs in
#             fuzz/regressions/<target>/ have run clean
#
#   scripts/reliability.sh [hostile] [sanitize] [memcheck] [fuzz]     (default: all four)
#
# Each tree's build goes quietly to build/reliability-<preset>.log (build/fuzz-<generation>.log for
# the fuzzers), whose tail a failed build shows. Every step runs; the script fails when any of them
# found something. A fuzzer's finding is left in build/fuzz-<generation>/artifacts/<target>-crash-…;
# once the fault is fixed, the input belongs in fuzz/regressions/<target>/. The seeds are
# scripts/fuzz-seeds.sh's. scripts/fuzz-campaign.sh fuzzes longer, on every core, and keeps its
# corpus.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build test reliability || exit 1

jobs=$(nproc)
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(hostile sanitize memcheck fuzz)
source scripts/fuzz-targets.sh
source scripts/lib.sh

# Under memcheck the deep-tree rows of the hostile table (lines of 600,000 terms) take minutes
# and show nothing that the sanitizer run of the same rows and the deep-tree unit tests, which
# memcheck runs, do not.
run_suite() {
  local preset=$1 skip=()
  [ "$preset" = memcheck ] && skip=(-E 'conformance\.hostile-trees')
  echo "== tests under $preset =="
  build_logged reliability "the $preset build" "build/reliability-$preset.log" "$preset" &&
    ctest --preset "$preset" -j"$jobs" "${skip[@]}"
}

# The conformance cases of the hostile-input files only, one ctest each (conformance.hostile-…);
# finding none is a failure, not a pass.
run_hostile() {
  echo "== hostile-input cases under sanitize =="
  build_logged reliability "the sanitize build" build/reliability-sanitize.log sanitize &&
    ctest --preset sanitize -j"$jobs" -R 'conformance\.hostile' --no-tests=error
}

fuzz_all() {
  local seconds=${FUZZ_SECONDS:-120}
  local pids=() names=() generation target tree failed=0
  for generation in later earlier; do
    tree=build/fuzz-$generation
    echo "== fuzz build: $generation =="
    build_logged reliability "the fuzz-$generation build" "$tree.log" "fuzz-$generation" ||
      return 1
    scripts/fuzz-seeds.sh "$tree/seeds" || return 1
    rm -rf "$tree/artifacts"
    mkdir -p "$tree/artifacts"
    for target in "${fuzz_targets[@]}"; do
      # The regression inputs first: each must run clean.
      if ! fuzz_regressions "$tree" "$target" "$tree/$target.regressions.log"; then
        echo "a regression input fails again: $target ($generation)"
        tail -40 "$tree/$target.regressions.log"
        failed=1
        continue
      fi
      mkdir -p "$tree/corpus/$target"
      read -ra own <<<"$(fuzz_options "$target")"
      "$tree/$target" -max_total_time="$seconds" -timeout=10 -dict="$(fuzz_dict "$target")" \
        -print_final_stats=1 "${own[@]}" \
        -artifact_prefix="$tree/artifacts/$target-" -rss_limit_mb=4096 \
        "$tree/corpus/$target" "$tree/seeds/$(fuzz_seeds "$target")" >"$tree/$target.log" 2>&1 &
      pids+=($!)
      names+=("$generation $target")
    done
  done
  echo "== fuzzing: ${#pids[@]} targets for ${seconds}s =="
  local i
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "fuzzer found a fault: ${names[$i]}"
      failed=1
    fi
  done
  local name log execs cov
  for name in "${names[@]}"; do
    read -r generation target <<<"$name"
    log=build/fuzz-$generation/$target.log
    execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+' | awk '{print $2}')
    echo "fuzz $target ($generation): ${execs:-?} executions, ${cov:-?} edges covered"
    if grep -q -E 'ERROR: libFuzzer|fuzz check failed|SUMMARY: ' "$log"; then
      grep -E -m5 'fuzz check failed|ERROR:|SUMMARY:|Test unit written' "$log"
    fi
  done
  return $failed
}

status=0
for step in "${steps[@]}"; do
  case "$step" in
    hostile) run_hostile || { echo "FAILED: hostile"; status=1; } ;;
    sanitize | memcheck) run_suite "$step" || { echo "FAILED: $step"; status=1; } ;;
    fuzz) fuzz_all || { echo "FAILED: fuzz"; status=1; } ;;
    *)
      echo "unknown step: $step (hostile, sanitize, memcheck, fuzz)" >&2
      exit 2
      ;;
  esac
done
exit $status
