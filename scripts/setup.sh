#!/usr/bin/env bash
# Installs from Debian's packages whatever building and testing kestrin needs (chromium and libpng
# for the test that renders a preview page in a real browser). Quick and quiet
# when everything is there already. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib bison
  googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev valgrind libfast-float-dev
  chromium libpng-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
