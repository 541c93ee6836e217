#!/usr/bin/env bash
# One fill of a million tiny triangles (a scatter plot drawn as one path, bench/make_triangles.py): peak
# resident memory and user CPU time of `pdfprobe render` against MuPDF's `mutool draw` (run as a reference
# only), each pinned to one core with taskset and measured with /usr/bin/time -v, the two alternating.
#
#   bench/triangles.sh [-n COUNT] [-d "72 300"] [-r RUNS] [-c CORE] [-b BUILD_DIR]...
#
# -b may be given more than once (e.g. a build of main, then this one): each build is measured in turn.
# Each figure is the median over RUNS runs (default 3). Keep COUNT at or below 3 million on a shared machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
count=1000000
dpis="72 300"
runs=3
core=$(($(nproc) - 1))
builds=()
while getopts "n:d:r:c:b:" opt; do
  case $opt in
    n) count=$OPTARG ;;
    d) dpis=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) core=$OPTARG ;;
    b) builds+=("$OPTARG") ;;
    *) sed -n '2,9p' "$0"; exit 2 ;;
  esac
done
[ ${#builds[@]} -gt 0 ] || builds=("$root/build/release")
. "$here/measure.sh"
check_programs 1 "${builds[@]}"

work=$(mktemp -d /tmp/triangles.XXXXXX)
trap 'rm -rf "$work"' EXIT
pdf="$work/triangles.pdf"
/usr/bin/python3 "$here/make_triangles.py" "$count" "$pdf"
echo "$count triangles, $(($(stat -c %s "$pdf") / 1024 / 1024)) MB file, core $core, median of $runs runs"

printf "%-40s %5s %9s %9s\n" program dpi user_s peak_MB
for dpi in $dpis; do
  declare -A user=() mem=()
  for ((run = 0; run < runs; ++run)); do
    for b in mupdf "${builds[@]}"; do
      r=$(measure_render "$b" "$pdf" "$dpi" "$work/out.bmp")
      user[$b]+="${r% *} "
      mem[$b]+="${r#* } "
    done
  done
  for b in mupdf "${builds[@]}"; do
    read -r u m <<<"$(median_figures "${user[$b]}" "${mem[$b]}")"
    printf "%-40s %5s %9.2f %9.1f\n" "$b" "$dpi" "$u" "$m"
  done
  unset user mem
done
