#!/usr/bin/env bash
# Installs what is missing, builds the release programs (vellumorcmd, vellumor and the pdfprobe tool) and runs
# vellumorcmd with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/install-deps.sh" >&2
. "$top/scripts/ccache-env.sh"
cmake -S "$top" --preset release >/dev/null
cmake --build "$top/build/release" --target vellumorcmd vellumor_program pdfprobe >&2
exec "$top/build/release/bin/vellumorcmd" "$@"
