#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (every warning an error) over the source files of the library
# and both programs, and fails if any file has a finding. Tests, tools, benchmarks and fuzz targets are left
# out. It needs only the release tree's compile commands, so nothing is built. A full run takes far longer than
# a few minutes on two cores, so the continuous build does not run it.
#
#   scripts/tidy.sh                  every file
#   scripts/tidy.sh engine/raster    the files whose path matches (a regular expression)
#   TIDY_JOBS=2 scripts/tidy.sh      files checked side by side (default: every core)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh" >&2
cmake -S "$top" --preset release >/dev/null
filter="$top/(platform|base|engine|image|convert|cli|gui)/.*\\.cpp\$"
[ $# -gt 0 ] && filter="$top/($(IFS='|'; echo "$*")).*\\.cpp\$"
started=$(date +%s)
status=0
run-clang-tidy -p "$top/build/release" -quiet -j "${TIDY_JOBS:-$(nproc)}" "$filter" || status=$?
echo "clang-tidy: $([ $status -eq 0 ] && echo clean || echo findings) in $(($(date +%s) - started)) s"
exit "$status"
