#!/usr/bin/env bash
# Writes the generated tables of docs/integrating.md anew: the host operations that each
# generation's plug-in takes (from tests/contract/imports_<generation>.txt) and what each built
# plug-in needs of the C and C++ runtimes (read from build/<generation>/libkestrin.so, which this
# builds first, its output into build/guide-tables-<generation>.log). The ctest guide.tables of
# each tree fails while a table is out of date.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

scripts/setup.sh build
libraries=()
for generation in later earlier; do
  build_logged guide-tables "the $generation build" "build/guide-tables-$generation.log" \
    "$generation" --target kestrin || exit 1
  libraries+=("-DLIBRARY_$generation=build/$generation/libkestrin.so")
done
cmake -DGUIDE=docs/integrating.md -DSOURCE=. -DCXXFILT=c++filt -DREADELF=readelf \
  "${libraries[@]}" -DMODE=write -P docs/guide_tables.cmake
echo "guide-tables: docs/integrating.md written"
