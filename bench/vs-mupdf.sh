#!/usr/bin/env bash
# Converts a set of PDFs with vellumorcmd and with MuPDF's `mutool draw` (run as a reference only), the two
# alternating, and prints per resolution the ratio of CPU times (ours / MuPDF; below 1 means ours is faster) for
# rendering only (ours to BMP, MuPDF to PNM, the same pixels) and for conversion to PNG, and each program's
# peak resident memory.
#
#   bench/vs-mupdf.sh [-r RUNS] [-d "72 150 300 600"] [-s text|generated|kinds|all|SET] [-b BUILD_DIR]
#
# The sets: "text" is the text pages of the shared corpus (pdfTeX, LibreOffice, Google Docs, WeasyPrint);
# "generated" is the pages bench/make_pages.py writes (dense text, many clipped paths, a large image, saved
# states under a large clip); "kinds" is the once-slow kinds of page, each a set of its own: patterncells
# (tiling-pattern cells that are transparency groups), patternfills (many small fills of one pattern whose cell
# is a transparency group, each showing a small part of a cell), cidfonts (many CID fonts with to-Unicode
# maps), type3self (a Type 3 glyph that shows itself), randomlines (20 fills of 5,000 random crossing lines),
# manyfills (200,000 small fills of one pattern) and costlycell (20,000 fills of an uncoloured pattern in as many
# colours, its cell 2,000 fills: our pattern work bound stops it).
# Each figure is the median over RUNS paired runs (default 3).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=3
dpis="72 150 300 600"
sets="text generated"
build="$root/build/release"
while getopts "r:d:s:b:" opt; do
  case $opt in
    r) runs=$OPTARG ;;
    d) dpis=$OPTARG ;;
    s) case $OPTARG in
         all) sets="text generated patterncells patternfills cidfonts type3self randomlines manyfills costlycell" ;;
         kinds) sets="patterncells patternfills cidfonts type3self randomlines manyfills costlycell" ;;
         *) sets=$OPTARG ;;
       esac ;;
    b) build=$OPTARG ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done

ours="$build/bin/vellumorcmd"
[ -x "$ours" ] || { echo "no $ours: build the release binaries first (./run.sh or cmake --build $build)" >&2; exit 2; }
command -v mutool >/dev/null || { echo "mutool is missing (Debian package mupdf-tools)" >&2; exit 2; }
[ -x /usr/bin/python3 ] || { echo "/usr/bin/python3 is missing (Debian package python3)" >&2; exit 2; }

corpus="$root/../shared/corpus/sample-files"
work=$(mktemp -d /tmp/vs-mupdf.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Each entry: FILE|PAGES (PAGES as both programs take them: a first-last range).
text_set=(
  "$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf|1-14"
  "$corpus/004-pdflatex-4-pages/pdflatex-4-pages.pdf|1-4"
  "$corpus/026-latex-multicolumn/multicolumn.pdf|1-3"
  "$corpus/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf|1-1"
  "$corpus/011-google-doc-document/google-doc-document.pdf|1-1"
  "$corpus/015-arabic/habibi.pdf|1-1"
)
mkdir -p "$work/generated"
/usr/bin/python3 "$here/make_pages.py" "$work/generated"
generated_set=()
for f in "$work"/generated/*.pdf; do generated_set+=("$f|1-1"); done
mkdir -p "$work/kinds"
/usr/bin/python3 "$here/make_pages.py" "$work/kinds" --kinds
patterncells_set=("$work/kinds/pattern-group-cells.pdf|1-1")
patternfills_set=("$work/kinds/pattern-group-fills.pdf|1-1")
cidfonts_set=("$work/kinds/cid-fonts.pdf|1-1")
type3self_set=("$work/kinds/type3-self.pdf|1-1")
randomlines_set=("$work/kinds/random-lines.pdf|1-1")
manyfills_set=("$work/kinds/pattern-many-fills.pdf|1-1")
costlycell_set=("$work/kinds/pattern-costly-cell.pdf|1-1")

# Runs one command; appends its CPU time (user + system, in seconds to the microsecond: /usr/bin/time rounds to
# 10 ms, too coarse for pages that take tens of milliseconds) and its peak resident kB to the given files.
measure() {
  local cpu_file=$1 mem_file=$2
  shift 2
  /usr/bin/python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.6f %d" % (usage.ru_utime + usage.ru_stime, usage.ru_maxrss))' "$@" >"$work/time" || true
  awk '{ printf "%.6f\n", $1 }' "$work/time" >>"$cpu_file"
  awk '{ print $2 }' "$work/time" >>"$mem_file"
}

run_ours() {  # FILE PAGES DPI FORMAT
  rm -rf "$work/out" && mkdir -p "$work/out"
  measure "$work/ours.cpu" "$work/ours.mem" "$ours" -i "$1" -e "$2" -x "$3" -y "$3" -t "$4" -o "$work/out" -f -l off -a
}

run_mupdf() {  # FILE PAGES DPI FORMAT
  rm -rf "$work/out" && mkdir -p "$work/out"
  measure "$work/mu.cpu" "$work/mu.mem" mutool draw -q -c rgb -r "$3" -o "$work/out/page%d.$4" "$1" "$2"
}

sum() { awk '{ s += $1 } END { printf "%.3f", s }' "$1"; }
maxof() { sort -n "$1" | tail -1; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%-10s %5s %-7s %9s %9s %7s %9s %9s\n" set dpi mode ours_s mupdf_s ratio ours_MB mupdf_MB
for set in $sets; do
  declare -n files="${set}_set"
  for dpi in $dpis; do
    for mode in render png; do
      if [ $mode = render ]; then our_format=bmp; mu_format=pnm; else our_format=png; mu_format=png; fi
      ratios=() ; ours_times=() ; mu_times=()
      rm -f "$work"/*.mem
      for ((run = 0; run < runs; ++run)); do
        rm -f "$work"/*.cpu
        # Alternate file by file, and which program goes first from run to run, so that load from elsewhere
        # falls on both alike.
        for entry in "${files[@]}"; do
          file=${entry%%|*}
          pages=${entry##*|}
          if ((run % 2 == 0)); then
            run_ours "$file" "$pages" "$dpi" $our_format
            run_mupdf "$file" "$pages" "$dpi" $mu_format
          else
            run_mupdf "$file" "$pages" "$dpi" $mu_format
            run_ours "$file" "$pages" "$dpi" $our_format
          fi
        done
        o=$(sum "$work/ours.cpu")
        m=$(sum "$work/mu.cpu")
        ours_times+=("$o")
        mu_times+=("$m")
        ratios+=("$(awk -v o="$o" -v m="$m" 'BEGIN { printf "%.3f", (m > 0 ? o / m : 0) }')")
      done
      printf "%-10s %5s %-7s %9s %9s %7s %9.1f %9.1f\n" "$set" "$dpi" "$mode" \
        "$(printf "%s\n" "${ours_times[@]}" | median)" "$(printf "%s\n" "${mu_times[@]}" | median)" \
        "$(printf "%s\n" "${ratios[@]}" | median)" \
        "$(awk -v k="$(maxof "$work/ours.mem")" 'BEGIN { print k / 1024 }')" \
        "$(awk -v k="$(maxof "$work/mu.mem")" 'BEGIN { print k / 1024 }')"
    done
  done
  unset -n files
done
