#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Benchmarks are not built here (see the README for their command). With CI=true, warnings are errors.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/install-deps.sh"
. "$top/scripts/ccache-env.sh"
jobs=$(nproc)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
started=$(date +%s)
cmake -S "$top" --preset asan -DVELLUMOR_WERROR="$werror"
cmake --build "$top/build/asan" -j "$jobs"
built=$(date +%s)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$top/build/asan"
status=0
ctest --output-on-failure -j "$jobs" "$@" || status=$?
finished=$(date +%s)
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
echo "build: $(minutes $((built - started))), tests: $(minutes $((finished - built))), total: $(minutes $((finished - started)))"
exit "$status"
