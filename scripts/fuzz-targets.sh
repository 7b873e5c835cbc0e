# The libFuzzer targets and what each one is run with, for reliability.sh and fuzz-campaign.sh,
# which source this file from the repository's root.
#   fuzz_targets                  every target, in the order they are reported
#   fuzz_dict TARGET              its dictionary
#   fuzz_seeds TARGET             its folder under the seeds that scripts/fuzz-seeds.sh writes
#   fuzz_regressions TREE TARGET LOG
#                                 runs its regression inputs (fuzz/regressions/TARGET/) in the
#                                 tree, every input under every check (the traced host's too),
#                                 the output into LOG; fails when one of them fails again
#   fuzz_all_checks               the environment that puts every input under every check, for
#                                 `env`: the checks that the targets make on a sample of their
#                                 inputs (picked by the input's hash) made on each
#   fuzz_fast_asan                ASAN_OPTIONS for the fuzzing runs of a campaign: no allocation
#                                 and free stacks kept for the reports, which spares an unwinding
#                                 of the stack at every malloc and free (a seventh to a fifth of
#                                 fuzz_preview's and fuzz_program's time) and finds the same; a
#                                 finding's replay, run without it, shows them
fuzz_targets=(fuzz_block fuzz_expression fuzz_commands fuzz_preview fuzz_scenario fuzz_program)

fuzz_dict() {
  case "$1" in
    fuzz_scenario) echo fuzz/scenario.dict ;;
    *) echo fuzz/nc.dict ;;
  esac
}

fuzz_seeds() {
  echo "${1#fuzz_}"
}

fuzz_all_checks=(KESTRIN_FUZZ_TRACE_ALL=1 KESTRIN_FUZZ_PAGE_ALL=1 KESTRIN_FUZZ_DIAGNOSE_ALL=1)

fuzz_regressions() {
  local tree=$1 target=$2 log=$3
  : >"$log"
  ls fuzz/regressions/"$target"/* >/dev/null 2>&1 || return 0
  env "${fuzz_all_checks[@]}" "$tree/$target" fuzz/regressions/"$target"/* >"$log" 2>&1
}

fuzz_fast_asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_context_size=0

# A target's share of the machine in a campaign, relative to the others: a campaign aims at as many
# executions of each, and they cost unequally. One job of fuzz_block, fuzz_expression or
# fuzz_commands runs about 4,000 to 6,000 inputs a second on a loaded machine, fuzz_scenario about
# 20,000; fuzz_program about a quarter of fuzz_block's and fuzz_preview about a twentieth, so the
# slow two get the most jobs.
fuzz_weight() {
  case "$1" in
    fuzz_preview) echo 16 ;;
    fuzz_program) echo 6 ;;
    *) echo 1 ;;
  esac
}
