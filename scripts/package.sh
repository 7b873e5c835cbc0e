#!/usr/bin/env bash
# Builds the packages of both generations into build/packages/: per generation a Debian package
# and a tarball of the plug-in and of the tools (kestrin-host with the stand-ins), the Debian ones
# with -dbg packages of the debug information. Each generation is built apart from the test trees,
# in build/package-<generation> (no tests, no benchmarks); the build's output goes to
# build/package-<generation>.log. Then lintian checks every .deb (an error fails the script; its
# warnings are shown), and the plug-in and tools packages of each generation are unpacked into a
# scratch root and kestrin-host runs an example program from there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

scripts/setup.sh build package
out=build/packages
rm -rf "$out"
mkdir -p "$out"

for generation in later earlier; do
  tree=build/package-$generation
  log=build/package-$generation.log
  echo "== $generation generation =="
  rm -rf "$tree/cpack"
  build_logged package "the $generation packages" "$log" "$generation" -B "$tree" \
    -DKESTRIN_TESTS=OFF -DKESTRIN_BENCHMARKS=OFF \
    --then cpack --config "$tree/CPackConfig.cmake" -B "$tree/cpack" || exit 1
  grep -E '^-- kestrin: ' "$log" | sed 's/^-- kestrin: /  /'
  cp "$tree"/cpack/*.deb "$tree"/cpack/*.tar.gz "$out"/
done

echo "== lintian =="
# Running as root is what lintian warns about first; it says nothing of the packages.
if ! lintian --fail-on error --info "$out"/*.deb 2>&1 | grep -v 'running with root privileges'; then
  echo "  no tags"
fi
if ! lintian --fail-on error "$out"/*.deb >/dev/null 2>&1; then
  echo "package: lintian reports errors" >&2
  exit 1
fi

echo "== the packages unpacked, kestrin-host from them =="
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for generation in later earlier; do
  root=$scratch/$generation
  for deb in "$out"/kestrin-plugin-"$generation"_*.deb "$out"/kestrin-tools_*_"$([ "$generation" = later ] && echo amd64 || echo i386)".deb; do
    dpkg-deb -x "$deb" "$root"
  done
  env -u LD_LIBRARY_PATH "$root/usr/bin/kestrin-host" --version | sed 's/^/  /'
  env -u LD_LIBRARY_PATH "$root/usr/bin/kestrin-host" program examples/pocket.nc | head -n 1 | sed 's/^/  /'
done

echo "== built =="
(cd "$out" && ls -l -- *.deb *.tar.gz | awk '{print "  " $5 "\t" $9}')
