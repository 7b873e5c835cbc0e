#!/usr/bin/env bash
# Installs from Debian's packages what one job of kestrin needs, and nothing more. Quick and quiet
# when everything is there already. Needs root (or sudo) only when something is missing.
#
#   scripts/setup.sh PART...
#
#   build        compiler (both word sizes), CMake, Ninja, bison, the JSON library, fast_float, zlib
#                (both word sizes) and three.js, which the preview page inlines: the plug-in and
#                kestrin-host (scripts/main-job.sh)
#   test         GoogleTest, the benchmark library (the test build compiles the benchmarks too),
#                a comma-decimal locale (de_DE.UTF-8) for the scanner's locale test, and Chromium
#                with its WebDriver and Python's selenium for the tests that drive a preview page in
#                a real browser; git, which lists the files that each README's table is checked
#                against
#   bench        the benchmark library, jq, which reads the figures for the goal table, and
#                valgrind, whose callgrind counts the instructions (instructions.sh)
#   reliability  clang with its sanitizer and fuzzer runtimes, valgrind
#   package      lintian, which checks the Debian packages, and binutils, whose objcopy and readelf
#                split off the debug information (scripts/package.sh)
set -euo pipefail

declare -A part_packages=(
  [build]="cmake ninja-build g++ g++-multilib bison nlohmann-json3-dev libfast-float-dev zlib1g-dev lib32z1-dev libjs-three"
  [test]="googletest libgtest-dev libbenchmark-dev locales chromium chromium-driver python3-selenium git"
  [bench]="libbenchmark-dev jq valgrind"
  [reliability]="googletest libgtest-dev clang-14 libclang-rt-14-dev valgrind"
  [package]="lintian binutils"
)

[ $# -eq 0 ] && set -- build
packages=()
locale_needed=0
for part in "$@"; do
  if [ -z "${part_packages[$part]+set}" ]; then
    echo "setup: unknown part '$part' (build, test, bench, reliability, package)" >&2
    exit 2
  fi
  read -r -a list <<<"${part_packages[$part]}"
  packages+=("${list[@]}")
  [ "$part" = test ] && locale_needed=1
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The scanner must read numbers the same under a locale whose decimal mark is a comma.
if [ "$locale_needed" -eq 1 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "setup: generating the locale de_DE.UTF-8"
  if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
