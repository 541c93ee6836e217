# Sourced by the benchmark scripts that time `pdfprobe render` of several builds against MuPDF's `mutool draw`
# (run as a reference only): checks for the programs, and measures one pinned run.

# Exits unless every build folder given has its pdfprobe, /usr/bin/time exists and, when $1 is 1, mutool.
check_programs() {
  local want_mupdf=$1 b
  shift
  for b in "$@"; do
    [ -x "$b/bin/pdfprobe" ] || { echo "no $b/bin/pdfprobe: build the release binaries first" >&2; exit 2; }
  done
  [ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }
  [ "$want_mupdf" = 0 ] || command -v mutool >/dev/null || { echo "mutool is missing (Debian package mupdf-tools)" >&2; exit 2; }
}

# Runs one command pinned to core $core, its record in $work/time; prints "USER_SECONDS PEAK_KB".
measure() {
  /usr/bin/time -v -o "$work/time" taskset -c "$core" "$@" >/dev/null 2>&1 || true
  awk -F': ' '/User time/ { u = $2 } /Maximum resident/ { m = $2 } END { print u, m }' "$work/time"
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Measures one render of page 1 of PDF at DPI by "mupdf" or a build folder's pdfprobe, to OUT (a BMP; MuPDF
# writes a PNM beside it); prints "USER_SECONDS PEAK_KB".
measure_render() {
  local program=$1 pdf=$2 dpi=$3 out=$4
  if [ "$program" = mupdf ]; then
    measure mutool draw -q -r "$dpi" -o "${out%.bmp}.pnm" "$pdf" 1
  else
    measure "$program/bin/pdfprobe" render "$pdf" 1 "$dpi" "$out"
  fi
}

# The median of the figures "USER_SECONDS PEAK_KB ..." given as $1 (user seconds) and $2 (peak kB), each a
# list of words; prints "USER_SECONDS PEAK_MB".
median_figures() {
  local u m
  u=$(printf "%s\n" $1 | median)
  m=$(printf "%s\n" $2 | median)
  echo "$u $(awk -v k="$m" 'BEGIN { print k / 1024 }')"
}
