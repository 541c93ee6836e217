#!/usr/bin/env bash
# Installs what is missing, builds the release binaries and runs vellumorcmd with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/install-deps.sh" >&2
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build/release" >&2
bin="$top/build/release/bin"
if [ -x "$bin/vellumorcmd" ]; then
  exec "$bin/vellumorcmd" "$@"
fi
exec "$bin/pdfprobe" "$@"
