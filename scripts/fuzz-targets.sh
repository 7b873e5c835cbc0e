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
#                                 finding's replay, run without it, shows them. And a quarantine of
#                                 16 MB for freed blocks, not 256: an input of fuzz_preview frees
#                                 some 1.5 MB on average, so a block freed in an input stays
#                                 poisoned for the rest of it and some ten inputs beyond, and each
#                                 process cycles through 16 MB of cold memory, not 256 (with every
#                                 core fuzzing, 1.2 to 1.3 times fuzz_preview's executions a second)
#   fuzz_options TARGET           its own libFuzzer options, none for most:
#                                 fuzz_program and fuzz_preview fuzz inputs of at most 2 KB, which
#                                 reach the edges that 4 KB ones do at 1.4 (fuzz_program) and 1.6 to
#                                 1.8 times (fuzz_preview) the executions a second, at the cost of
#                                 some of the hit counts of loops over a program's lines that only
#                                 longer programs reach; a page's source line clipped at 4,000 bytes
#                                 is beyond them, and its unit test covers it. fuzz_preview's power
#                                 schedule counts a feature rare below 32 hits, not 256, and keeps
#                                 at least its 50 rarest, not 100: libFuzzer looks each feature of
#                                 every execution up in the list of rare ones, which took a tenth of
#                                 fuzz_preview's time with its 20,000 features (1.08 times the
#                                 executions a second, with as many edges and features reached)
#   fuzz_runs, fuzz_jobs, fuzz_mode, fuzz_nice
#                                 a campaign's executions, jobs, how they run and niceness of each
#                                 target (below)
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

fuzz_options() {
  case "$1" in
    fuzz_program) echo -max_len=2048 ;;
    fuzz_preview)
      echo -max_len=2048 -entropic_feature_frequency_threshold=32 \
        -entropic_number_of_rarest_features=50
      ;;
  esac
}

fuzz_all_checks=(KESTRIN_FUZZ_TRACE_ALL=1 KESTRIN_FUZZ_PAGE_ALL=1 KESTRIN_FUZZ_DIAGNOSE_ALL=1)

fuzz_regressions() {
  local tree=$1 target=$2 log=$3
  : >"$log"
  ls fuzz/regressions/"$target"/* >/dev/null 2>&1 || return 0
  env "${fuzz_all_checks[@]}" "$tree/$target" fuzz/regressions/"$target"/* >"$log" 2>&1
}

fuzz_fast_asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_context_size=0:quarantine_size_mb=16

# A campaign aims at fuzz_aim_per_hour executions of every target an hour (the 10 million that an
# hour's campaign is for: a target stops only once it has run them), and they cost unequally. With
# every core fuzzing, one job of fuzz_block, fuzz_expression or fuzz_commands runs about 4,000 to
# 5,500 inputs a second, fuzz_scenario 7,500 to 9,000, fuzz_program about 1,600 and
# fuzz_preview a few hundred (the earlier tree's the slower of each pair): all but fuzz_preview
# reach the aim with a few jobs well within the hour. So each target stops at the aim (fuzz_runs),
# and the CPU time that the fast ones would have spent beyond it goes to fuzz_preview:
#   fuzz_runs MINUTES       the executions after which a target stops, the aim for MINUTES
#                           (shared out among a target's own processes, each of which stops at its
#                           share exactly; fork mode looks at them as each job ends, so
#                           fuzz_preview may run a job's worth beyond)
#   fuzz_jobs TARGET CORES GENERATION
#                           its jobs in that generation's tree: 2 for fuzz_block, fuzz_expression
#                           and fuzz_commands, 1 for fuzz_scenario, 4 for fuzz_program (each the
#                           aim well within the hour on a machine shared as a campaign shares it,
#                           the earlier tree's too), and for fuzz_preview three fifths of the
#                           cores in the later tree and all but one in the
#                           earlier (9 and 14 on 15 cores), as the trees' costs share the machine
#                           out: in an hour's campaign with 8 and 15, one job of the later tree
#                           made 1.5 times the executions of one of the earlier, whose 32-bit
#                           inputs cost that much more
#   fuzz_mode TARGET        how its jobs run: "fork", libFuzzer's fork mode, for fuzz_preview,
#                           whose inputs cost the most and whose slowest ones may time out while
#                           its jobs wait; "own" for the others, each job a process of its own
#                           that runs to its share of the aim and stops there exactly. Fork mode
#                           starts each job afresh from a few dozen of the corpus's inputs, and
#                           until it has found their coverage again nearly every input it makes
#                           is new to it and written out: on the same share
#                           of the machine, a process of its own made 1.5 to 1.7 times the
#                           executions of fork mode's jobs (fuzz_block and fuzz_expression, 10 to
#                           15 minutes into a campaign; in 12-minute campaigns, fuzz_program's
#                           four jobs as processes of their own left fuzz_preview 1.18 to 1.27
#                           times the executions of fork mode's four)
#   fuzz_nice TARGET        its niceness: fuzz_preview's jobs run at a lower priority (8), so
#                           that while the others run towards the aim they get the cores they
#                           need (at 5 they had three fifths of a core each) and fuzz_preview the
#                           rest; not so low that its slowest inputs (under a second alone) come
#                           near the timeout of 10 seconds while it waits (a tenth of a core each)
fuzz_aim_per_hour=10000000

fuzz_runs() {
  echo $((($1 * fuzz_aim_per_hour + 59) / 60))
}

fuzz_jobs() {
  local target=$1 cores=$2 generation=$3
  case "$target" in
    fuzz_preview)
      if [ "$generation" = earlier ]; then echo $((cores - 1)); else echo $(((cores * 3 + 4) / 5)); fi
      ;;
    fuzz_block | fuzz_expression | fuzz_commands) echo 2 ;;
    fuzz_program) echo 4 ;;
    *) echo 1 ;;
  esac
}

fuzz_mode() {
  case "$1" in
    fuzz_preview) echo fork ;;
    *) echo own ;;
  esac
}

fuzz_nice() {
  case "$1" in
    fuzz_preview) echo 8 ;;
    *) echo 0 ;;
  esac
}
