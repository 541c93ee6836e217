#!/usr/bin/env bash
# Pages of paths that stress scan conversion (bench/make_pages.py --paths: one subpath of a million segments,
# a million small subpaths, 200,000 rectangle fills, filled curves, a long stroke, a spiral stroke of a million
# segments with round joins, a clip of many triangles), each rendered with `pdfprobe render` of one or more
# builds and with MuPDF's `mutool draw` (run as a reference only): user CPU time and peak resident memory, each
# run pinned to one core with taskset and measured with /usr/bin/time -v, the programs alternating.
#
#   bench/paths.sh [-p "long-subpath curves"] [-d "72 150 300"] [-r RUNS] [-c CORE] [-m] [-b BUILD_DIR]...
#
# -b may be given more than once (e.g. an older build, main, then this one): each build is measured in turn.
# -m leaves MuPDF out. Each figure is the median over RUNS runs (default 3). With more than one build the
# renders of each page are compared byte for byte and a difference is reported.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
pages="long-subpath many-subpaths rectangles curves long-stroke spiral triangle-clip"
dpis="72 150 300"
runs=3
core=$(($(nproc) - 1))
mupdf=1
builds=()
while getopts "p:d:r:c:mb:" opt; do
  case $opt in
    p) pages=$OPTARG ;;
    d) dpis=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) core=$OPTARG ;;
    m) mupdf=0 ;;
    b) builds+=("$OPTARG") ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
[ ${#builds[@]} -gt 0 ] || builds=("$root/build/release")
. "$here/measure.sh"
check_programs "$mupdf" "${builds[@]}"

work=$(mktemp -d /tmp/paths.XXXXXX)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_pages.py" "$work" --paths
echo "core $core, median of $runs runs"

programs=("${builds[@]}")
[ "$mupdf" = 0 ] || programs=(mupdf "${programs[@]}")
printf "%-16s %5s %-40s %9s %9s\n" page dpi program user_s peak_MB
for page in $pages; do
  pdf="$work/$page.pdf"
  [ -f "$pdf" ] || { echo "no page $page" >&2; exit 2; }
  for dpi in $dpis; do
    declare -A user=() mem=()
    for ((run = 0; run < runs; ++run)); do
      for i in "${!programs[@]}"; do
        b=${programs[$i]}
        r=$(measure_render "$b" "$pdf" "$dpi" "$work/out$i.bmp")
        user[$b]+="${r% *} "
        mem[$b]+="${r#* } "
      done
    done
    for i in "${!programs[@]}"; do
      b=${programs[$i]}
      read -r u m <<<"$(median_figures "${user[$b]}" "${mem[$b]}")"
      printf "%-16s %5s %-40s %9.2f %9.1f\n" "$page" "$dpi" "$b" "$u" "$m"
      if [ "$b" != mupdf ] && [ "$b" != "${builds[0]}" ] && ! cmp -s "$work/out$i.bmp" "$work/out$((mupdf)).bmp"; then
        echo "  pixels of $b differ from ${builds[0]}'s"
      fi
    done
    unset user mem
  done
done
