#!/usr/bin/env bash
# Installs what is missing, builds the release benchmarks and runs each of them (or those named, e.g. Inflate).
# Extra Google Benchmark options go in BENCH_ARGS, e.g. BENCH_ARGS=--benchmark_filter=Small ./bench.sh Inflate
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/install-deps.sh" >&2
. "$top/scripts/ccache-env.sh"
cmake -S "$top" --preset release -DVELLUMOR_BENCH=ON >/dev/null
targets=()
for name in "$@"; do targets+=("bench_$name"); done
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$top"/bench/*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("bench_$name")
  done
fi
cmake --build "$top/build/release" --target "${targets[@]}" >&2
for t in "${targets[@]}"; do
  echo "== $t"
  # shellcheck disable=SC2086
  "$top/build/release/bin/$t" ${BENCH_ARGS:-}
done
