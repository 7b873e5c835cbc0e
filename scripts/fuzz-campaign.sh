#!/usr/bin/env bash
# A fuzzing campaign: every libFuzzer target of both generations (scripts/fuzz-targets.sh), all at
# once for MINUTES (default 10), each with its jobs (fuzz_jobs in scripts/fuzz-targets.sh, or
# FUZZ_JOBS jobs each when that is set), run as fuzz_mode says (in libFuzzer's fork mode, or as
# processes of its own), and its niceness, until it has run the executions that the campaign aims
# at (fuzz_runs) or the time is up: the fast targets stop early and leave their cores to
# fuzz_preview. Each target's regression inputs must run clean first; a target whose regression
# fails again is not fuzzed. The fuzzing runs keep no allocation stacks (fuzz_fast_asan in
# scripts/fuzz-targets.sh); the replays and the minimising of findings do.
#
#   scripts/fuzz-campaign.sh [MINUTES]
#
# Each tree's build goes quietly to build/fuzz-<generation>.log, whose tail a failed build shows.
# The corpus of each target is kept under its tree, build/fuzz-<generation>/campaign/<target>/,
# grows from run to run (the seeds of scripts/fuzz-seeds.sh join it) and is merged down to the
# inputs that add coverage at the end of each run. Printed per target: executions, exec/s (all
# jobs, and per job), coverage (cov and ft as libFuzzer counts them in fork mode) and findings.
# Each finding (a crash, a failed check, a leak, a timeout, running out of memory) that fails again
# when its input runs alone is minimised (-minimize_crash) and copied to
# build/fuzz-<generation>/campaign/findings/<target>/, ready for fuzz/regressions/<target>/ once the
# fault is fixed; one that does not is counted apart, as unreproduced. The script fails when a
# target found something or a regression input failed again.
set -uo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
  echo "usage: scripts/fuzz-campaign.sh [MINUTES] (a whole number, at least 1)" >&2
  exit 2
fi
scripts/setup.sh build reliability || exit 1
source scripts/fuzz-targets.sh
source scripts/lib.sh

generations=(later earlier)
cores=$(nproc)
# The jobs of one target in one generation's tree: FUZZ_JOBS, or its own for this machine, at
# least 1.
jobs_of() {
  local jobs=${FUZZ_JOBS:-$(fuzz_jobs "$1" "$cores" "$2")}
  [ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
  echo "$jobs"
}
seconds=$((minutes * 60))
runs=$(fuzz_runs "$minutes")
failed=0

for generation in "${generations[@]}"; do
  echo "== fuzz build: $generation =="
  build_logged fuzz-campaign "the fuzz-$generation build" "build/fuzz-$generation.log" \
    "fuzz-$generation" || exit 1
  scripts/fuzz-seeds.sh "build/fuzz-$generation/campaign/seeds" || exit 1
done

pids=()
names=()
for generation in "${generations[@]}"; do
  tree=build/fuzz-$generation
  for target in "${fuzz_targets[@]}"; do
    work=$tree/campaign/$target.run
    rm -rf "$work" "$tree/campaign/findings/$target"
    mkdir -p "$work/artifacts" "$tree/campaign/$target"
    if ! fuzz_regressions "$tree" "$target" "$work/regressions.log"; then
      echo "a regression input fails again: $target ($generation); not fuzzed"
      tail -20 "$work/regressions.log"
      failed=1
      continue
    fi
    read -ra own <<<"$(fuzz_options "$target")"
    jobs=$(jobs_of "$target" "$generation")
    common=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "${own[@]}"
      -dict="../../../../$(fuzz_dict "$target")" -artifact_prefix=artifacts/)
    if [ "$(fuzz_mode "$target")" = fork ]; then
      # Fork mode keeps going after a finding, so that one campaign reports all it finds.
      (cd "$work" && ASAN_OPTIONS=$fuzz_fast_asan exec nice -n "$(fuzz_nice "$target")" \
        "../../$target" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -runs="$runs" "${common[@]}" "../$target" "../seeds/$(fuzz_seeds "$target")" \
        >fuzz.log 2>&1) &
      pids+=($!)
    else
      # Its own processes, each to its share of the aim, all into the target's corpus (none
      # reads what the others add: -reload=0); a finding ends the process that made it, and fails
      # the campaign as any finding does.
      for ((k = 1; k <= jobs; k++)); do
        (cd "$work" && ASAN_OPTIONS=$fuzz_fast_asan exec nice -n "$(fuzz_nice "$target")" \
          "../../$target" -print_final_stats=1 -reload=0 -runs=$(((runs + jobs - 1) / jobs)) \
          "${common[@]}" "../$target" "../seeds/$(fuzz_seeds "$target")" >"fuzz-$k.log" 2>&1) &
        pids+=($!)
      done
    fi
    names+=("$generation $target")
  done
done
echo "== fuzzing: ${#names[@]} targets for $minutes min on $cores cores, each to $runs executions =="
for target in "${fuzz_targets[@]}"; do
  echo "  $target: $(jobs_of "$target" later) $(fuzz_mode "$target") job(s) in the later tree," \
    "$(jobs_of "$target" earlier) in the earlier, niceness $(fuzz_nice "$target")"
done
for pid in "${pids[@]}"; do wait "$pid"; done

echo "== merging the corpora and minimising the findings =="
for name in "${names[@]}"; do
  read -r generation target <<<"$name"
  tree=build/fuzz-$generation
  corpus=$tree/campaign/$target
  rm -rf "$corpus.merged"
  mkdir -p "$corpus.merged"
  if "$tree/$target" -merge=1 -timeout=10 -rss_limit_mb=4096 "$corpus.merged" "$corpus" \
    >"$corpus.run/merge.log" 2>&1; then
    rm -rf "$corpus"
    mv "$corpus.merged" "$corpus"
  else
    rm -rf "$corpus.merged"
  fi
  # A finding counts when its input fails again on its own: a timeout of a machine that stalled
  # for a moment does not. libFuzzer's slow-unit-* files are no findings.
  findings=$tree/campaign/findings/$target
  for artifact in "$corpus.run"/artifacts/{crash,leak,timeout,oom}-*; do
    [ -f "$artifact" ] || continue
    if timeout 120 "$tree/$target" -timeout=10 -rss_limit_mb=4096 "$artifact" \
      >"$corpus.run/replay.log" 2>&1; then
      mkdir -p "$corpus.run/unreproduced"
      mv "$artifact" "$corpus.run/unreproduced/"
      continue
    fi
    mkdir -p "$findings"
    kept=$findings/$(basename "$artifact")
    if ! "$tree/$target" -minimize_crash=1 -max_total_time=60 -timeout=10 -runs=100000 \
      -exact_artifact_path="$kept" "$artifact" >"$corpus.run/minimise.log" 2>&1 ||
      [ ! -f "$kept" ]; then
      cp "$artifact" "$kept"
    fi
  done
done

printf '\n%-16s %-8s %12s %10s %8s %8s %8s %9s\n' \
  target tree executions exec/s "per job" cov ft findings
for name in "${names[@]}"; do
  read -r generation target <<<"$name"
  tree=build/fuzz-$generation
  run=$tree/campaign/$target.run
  rate=?
  if [ -f "$run/fuzz.log" ]; then
    # Fork mode's last status line:
    #   #EXECS: cov: C ft: F corp: N exec/s E oom/timeout/crash: a/b/c time: Ts
    last=$(grep -E '^#[0-9]+: cov: ' "$run/fuzz.log" | tail -1)
    execs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$last")
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
    perjob=$(sed -nE 's/.* exec\/s ([0-9]+).*/\1/p' <<<"$last")
    time=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$last")
    [ -n "$execs" ] && [ -n "$time" ] && [ "$time" -gt 0 ] && rate=$((execs / time))
  else
    # Its own processes: the executions and rates of their final stats added up, the coverage of
    # the one that reached the most (each counts its own).
    execs=0 rate=0 cov=0 ft=0 processes=0
    for log in "$run"/fuzz-*.log; do
      [ -f "$log" ] || continue
      processes=$((processes + 1))
      e=$(sed -nE 's/^stat::number_of_executed_units: ([0-9]+).*/\1/p' "$log" | tail -1)
      r=$(sed -nE 's/^stat::average_exec_per_sec: +([0-9]+).*/\1/p' "$log" | tail -1)
      last=$(grep -E '^#[0-9]+[[:space:]]+[A-Z]+ +cov: ' "$log" | tail -1)
      c=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
      f=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
      execs=$((execs + ${e:-0})) rate=$((rate + ${r:-0}))
      [ "${c:-0}" -gt "$cov" ] && cov=$c
      [ "${f:-0}" -gt "$ft" ] && ft=$f
    done
    perjob=?
    [ "$processes" -gt 0 ] && perjob=$((rate / processes))
  fi
  found=$(find "$tree/campaign/$target.run/artifacts" -type f \( -name 'crash-*' -o \
    -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  unreproduced=$(find "$tree/campaign/$target.run/unreproduced" -type f 2>/dev/null | wc -l)
  [ "$unreproduced" -gt 0 ] && found="$found ($unreproduced unreproduced)"
  printf '%-16s %-8s %12s %10s %8s %8s %8s %9s\n' "$target" "$generation" "${execs:-?}" "$rate" \
    "${perjob:-?}" "${cov:-?}" "${ft:-?}" "$found"
  [ "${found%% *}" -gt 0 ] && failed=1
done
for name in "${names[@]}"; do
  read -r generation target <<<"$name"
  for input in "build/fuzz-$generation/campaign/$target.run/unreproduced"/*; do
    [ -f "$input" ] && echo "unreproduced alone, $target ($generation): $input"
  done
  findings=build/fuzz-$generation/campaign/findings/$target
  [ -d "$findings" ] || continue
  echo
  echo "findings of $target ($generation), minimised, for fuzz/regressions/$target/ once fixed:"
  for kept in "$findings"/*; do
    echo "  $kept"
    env "${fuzz_all_checks[@]}" "build/fuzz-$generation/$target" "$kept" 2>&1 |
      grep -E -m3 'fuzz check failed|ERROR: [A-Za-z]+Sanitizer|runtime error|SUMMARY:' |
      sed 's/^/    /'
  done
done
exit $failed
