# shellcheck shell=bash
# What the scripts share; each sources this file from the repository's root.
#
#   build_logged [--whole-log] NAME WHAT LOG PRESET [OPTION...] [--target TARGET...] [--then COMMAND...]
#
# Configures the tree of the configure preset PRESET with the OPTIONs (-DVAR=VALUE; -B DIR puts the
# tree in DIR), builds it (the TARGETs, or everything) and then runs COMMAND, if given, all their
# output into LOG, made afresh. Quiet when it all succeeds. On a failure it prints the last 40 lines
# of LOG (--whole-log: all of it) and then, on standard error, "NAME: WHAT failed; the whole log is
# LOG" (--whole-log: "NAME: WHAT failed (the log above is also in LOG)"), and returns 1: the
# caller decides whether that ends the script.
build_logged() {
  local whole=0
  if [ "$1" = --whole-log ]; then
    whole=1
    shift
  fi
  local name=$1 what=$2 log=$3 preset=$4
  shift 4
  local configure=() targets=() after=() tree=""
  while [ $# -gt 0 ]; do
    case $1 in
      --target)
        shift
        while [ $# -gt 0 ] && [ "$1" != --then ]; do
          targets+=("$1")
          shift
        done
        ;;
      --then)
        shift
        after=("$@")
        break
        ;;
      -B)
        tree=$2
        configure+=("$1" "$2")
        shift 2
        ;;
      *)
        configure+=("$1")
        shift
        ;;
    esac
  done
  local build=(cmake --build --preset "$preset")
  [ -n "$tree" ] && build=(cmake --build "$tree")
  [ ${#targets[@]} -gt 0 ] && build+=(--target "${targets[@]}")
  mkdir -p "$(dirname "$log")"
  if { cmake --preset "$preset" "${configure[@]}" && "${build[@]}" &&
    { [ ${#after[@]} -eq 0 ] || "${after[@]}"; }; } >"$log" 2>&1; then
    return 0
  fi
  if [ $whole = 1 ]; then
    cat "$log"
    echo "$name: $what failed (the log above is also in $log)" >&2
  else
    tail -n 40 "$log"
    echo "$name: $what failed; the whole log is $log" >&2
  fi
  return 1
}
