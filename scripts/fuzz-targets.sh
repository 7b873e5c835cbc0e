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
#   fuzz_max_len TARGET           its libFuzzer options on the inputs' length, none for most:
#                                 fuzz_program fuzzes inputs of at most 2 KB, which reach the
#                                 edges that 4 KB ones do (the same 1,570 from a campaign's corpus
#                                 within two minutes, side by side) at 1.4 times the executions a
#                                 second, at the cost of some of the hit counts of loops over a
#                                 program's lines that only longer programs reach (a fifteenth of
#                                 its features); fuzz_preview keeps 4 KB, as its longest lines and
#                                 pages need it
#   fuzz_runs, fuzz_jobs, fuzz_nice
#                                 a campaign's executions, jobs and niceness of each target
#                                 (below)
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

fuzz_max_len() {
  case "$1" in
    fuzz_program) echo -max_len=2048 ;;
  esac
}

fuzz_all_checks=(KESTRIN_FUZZ_TRACE_ALL=1 KESTRIN_FUZZ_PAGE_ALL=1 KESTRIN_FUZZ_DIAGNOSE_ALL=1)

fuzz_regressions() {
  local tree=$1 target=$2 log=$3
  : >"$log"
  ls fuzz/regressions/"$target"/* >/dev/null 2>&1 || return 0
  env "${fuzz_all_checks[@]}" "$tree/$target" fuzz/regressions/"$target"/* >"$log" 2>&1
}

fuzz_fast_asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_context_size=0

# A campaign aims at fuzz_aim_per_minute executions of every target a minute (12 million in an
# hour: the 10 million that an hour's campaign is for, and a margin), and they cost unequally. On a
# loaded machine one job of fuzz_block, fuzz_expression or fuzz_commands runs about 3,000 to 6,000
# inputs a second, fuzz_scenario 10,000 to 15,000, fuzz_program about 1,200 to 1,500 and
# fuzz_preview 100 to 250 (the earlier tree's the slower of each pair): all but fuzz_preview reach
# the aim within the hour, fuzz_preview not even on every core. So each target stops at the aim
# (fuzz_runs), and the CPU time that the fast ones would have spent beyond it goes to fuzz_preview:
#   fuzz_runs MINUTES       the executions after which a target stops, the aim for MINUTES (fork
#                           mode looks at them as each job ends, so a target may run a job's
#                           worth beyond)
#   fuzz_jobs TARGET CORES GENERATIONS
#                           its jobs: 1 for each of the fast four (one job reaches the aim),
#                           4 for fuzz_program (the aim on a machine shared as a campaign shares
#                           it, the earlier tree's too), and for fuzz_preview enough that its jobs
#                           of every tree fill all the cores once the others have stopped
#   fuzz_nice TARGET        its niceness: fuzz_preview's jobs run at a lower priority, so that
#                           while the others run towards the aim they get the cores they need and
#                           fuzz_preview the rest; not so low that its slowest inputs (under a
#                           second alone) come near the timeout of 10 seconds while it waits
fuzz_aim_per_minute=200000

fuzz_runs() {
  echo $(($1 * fuzz_aim_per_minute))
}

fuzz_jobs() {
  local target=$1 cores=$2 generations=$3
  case "$target" in
    fuzz_preview) echo $(((cores + generations - 1) / generations)) ;;
    fuzz_program) echo 4 ;;
    *) echo 1 ;;
  esac
}

fuzz_nice() {
  case "$1" in
    fuzz_preview) echo 5 ;;
    *) echo 0 ;;
  esac
}
