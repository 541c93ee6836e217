#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer and runs each
# for SECONDS (default 60). New crashing, leaking, slow or memory-hungry inputs are kept in the target's folder
# under fuzz/seeds/, where the CTest replay of the normal build runs them from then on.
#
#   fuzz/run.sh [SECONDS] [TARGET...]        e.g. fuzz/run.sh 600 Flate Jbig2
#   FUZZ_JOBS=3 fuzz/run.sh 600              targets run side by side (default 1)
#
# Each target starts from its committed seeds plus inputs taken from the shared corpus at run time; what
# libFuzzer learns stays in build/fuzz/corpus/ and its log in build/fuzz/logs/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
build="$top/build/fuzz"
"$top/scripts/install-deps.sh"
. "$top/scripts/ccache-env.sh"

cmake -S "$top" --preset fuzz >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$top"/fuzz/*Fuzz.cpp; do
    name=$(basename "$src" Fuzz.cpp)
    targets+=("$name")
  done
fi
ninja -C "$build" -j "${FUZZ_BUILD_JOBS:-4}" "${targets[@]/#/fuzz_}"

shared="${VELLUMOR_SHARED:-$top/../shared}"
/usr/bin/python3 "$top/fuzz/corpus_seeds.py" "$shared" "$build/corpus-seeds" "${targets[@]}"

run_one() {
  local name=$1
  local work="$build/corpus/$name" findings="$build/findings/$name" log="$build/logs/$name.log"
  mkdir -p "$work" "$findings" "$build/logs" "$build/corpus-seeds/$name" "$top/fuzz/seeds/$name"
  # Limits: 20 s for one input, 2 GB of memory, inputs up to 1 MB.
  "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -max_len=1048576 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "$top/fuzz/seeds/$name" "$build/corpus-seeds/$name" >"$log" 2>&1 || true
  local kept=0
  for found in "$findings"/*; do
    [ -f "$found" ] || continue
    cp "$found" "$top/fuzz/seeds/$name/$(basename "$found")"
    rm "$found"
    kept=$((kept + 1))
  done
  local last
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  echo "$name: ${last:-no run} findings: $kept"
}
export -f run_one
export build top seconds
printf '%s\n' "${targets[@]}" | xargs -P "${FUZZ_JOBS:-1}" -I{} bash -c 'run_one {}'
