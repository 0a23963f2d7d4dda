#!/usr/bin/env bash
# The whole performance table in one run: start-up, frame time and pacing of every screen at 1080 x 1920 and
# 2160 x 3840, CPU a minute idle and playing, resident memory over a long session, touch to first sample and the
# frame pacing of a song, each on every core and on two (taskset -c 0,1), beside the floors measured in the same run
# (a memcpy of the frame, a minimal SDL program's start, one audio period, the display period) and as ratios to them.
# Needs the release build (cmake --preset release && cmake --build --preset release) and xvfb-run.
#   bench/perf_table.sh [--quick] [--minutes M] [--songs N] [--runs N] [--one-config] [--log FILE]
# --quick: 15 s stretches of CPU, 12 songs, 3 starts, shorter screens and touches (about 5 minutes a configuration);
# the default (a minute of CPU each, 100 songs) takes about half an hour. --one-config leaves the 2-core run out.
# The table is Markdown on standard output; each benchmark's own report goes to the log (default: a temporary file).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/bench
minutes=1 songs=100 runs=7 screen_seconds=3 touches=60 pacing_seconds=60 two=1 log=
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) minutes=0.25 songs=12 runs=3 screen_seconds=1.5 touches=30 pacing_seconds=20 ;;
    --minutes) minutes="$2"; shift ;;
    --songs) songs="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --one-config) two=0 ;;
    --log) log="$2"; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "perf_table.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
for b in sdl_floors sdl_startup sdl_screens sdl_cpu sdl_long_session sdl_touch_to_sound sdl_frame_pacing; do
  [ -x "$bin/kf_bench_$b" ] || { echo "perf_table.sh: $bin/kf_bench_$b is missing; build the release preset" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "perf_table.sh: needs xvfb-run (apt-get install xvfb xauth)" >&2; exit 1; }
seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
work=$(mktemp -d /tmp/kf-perf-table-XXXXXX)
[ -n "$log" ] || log="$work/log"
: >"$log"
xvfb=(xvfb-run -a -s "-screen 0 2200x3900x24")

# One configuration: every benchmark under `$@` (empty, or taskset), its "table:" rows into $work/$name.
measure() {
  local name="$1"; shift
  local out="$work/$name"
  : >"$out"
  run() {
    echo "== [$name] $*" >>"$log"
    # A benchmark that fails leaves its rows out; the table shows what ran.
    "$@" 2>>"$log" | tee -a "$log" | sed -n 's/^table: //p' >>"$out" || echo "   (exit status $?)" >>"$log"
  }
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy run "$@" "$bin/kf_bench_sdl_floors" "$runs"
  run "$@" "${xvfb[@]}" env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$bin/kf_bench_sdl_floors" "$runs"
  run "$@" "$bin/kf_bench_sdl_startup" "$runs"
  run "$@" "$bin/kf_bench_sdl_screens" 1080x1920 "$screen_seconds"
  run "$@" "$bin/kf_bench_sdl_screens" 2160x3840 "$screen_seconds"
  run "$@" "${xvfb[@]}" "$bin/kf_bench_sdl_cpu" "$seconds" 1080x1920
  run "$@" "$bin/kf_bench_sdl_long_session" "$songs" 450x800
  run "$@" "$bin/kf_bench_sdl_long_session" "$songs" 1080x1920
  run "$@" "${xvfb[@]}" "$bin/kf_bench_sdl_touch_to_sound" "$touches"
  run "$@" "${xvfb[@]}" "$bin/kf_bench_sdl_frame_pacing" 60 "$pacing_seconds"
}

cores=$(nproc)
header="$(date -u '+%Y-%m-%d %H:%M UTC'), $cores cores, load average before $(cut -d' ' -f1-3 /proc/loadavg); one run of each
benchmark: CPU over $minutes min a stretch, $songs songs a long session, starts: medians of $runs"
measure all
configs=(all)
if [ "$two" = 1 ]; then
  measure two taskset -c 0,1
  configs+=(two)
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "$header, load average after $load_after."
echo

# The table: one row per measurement, in the order of the first configuration, with its floor (by its kind) and the
# ratio to it.
awk -F'\t' -v configs="${configs[*]}" -v dir="$work" -v cores="$cores" '
function floorOf(key, c,   size) {
  if (key ~ /^floor/) return ""
  if (match(key, /[0-9]+x[0-9]+/)) size = substr(key, RSTART, RLENGTH)
  if (key ~ /^CPU a picture/) return "floor memcpy of a frame " size
  if (key ~ /^start-up/) return key ~ /x11/ ? "floor minimal SDL start to its first picture (x11)" : "floor minimal SDL start to its first picture (offscreen)"
  if (key ~ /^touch to first sample/) return "audio"
  if (key ~ /interval|longest frame/) return "floor display period"
  return ""
}
function floorValue(name, c,   k) {
  if (name == "") return ""
  if (name == "audio") { for (k in value) if (index(k, c SUBSEP "floor one audio period") == 1) return value[k]; return "" }
  return (c SUBSEP name) in value ? value[c SUBSEP name] : ""
}
BEGIN {
  n = split(configs, cfg, " ")
  for (i = 1; i <= n; ++i) {
    file = dir "/" cfg[i]
    while ((getline line < file) > 0) {
      split(line, f, "\t")
      if (!((cfg[i] SUBSEP f[1]) in value) && i == 1) order[++rows] = f[1]
      if (i > 1 && !(f[1] in seen)) order[++rows] = f[1]
      seen[f[1]] = 1
      value[cfg[i] SUBSEP f[1]] = f[2]
      unit[f[1]] = f[3]
    }
  }
  head = "| measurement | unit |"; rule = "|---|---|"
  for (i = 1; i <= n; ++i) {
    label = cfg[i] == "all" ? cores " cores" : "2 cores"
    head = head " " label " | floor | ratio |"; rule = rule "---:|---:|---:|"
  }
  print head; print rule
  for (r = 1; r <= rows; ++r) {
    key = order[r]
    row = "| " key " | " unit[key] " |"
    fname = floorOf(key)
    for (i = 1; i <= n; ++i) {
      v = (cfg[i] SUBSEP key) in value ? value[cfg[i] SUBSEP key] : "-"
      fl = floorValue(fname, cfg[i])
      ratio = (fl != "" && fl + 0 > 0 && v != "-") ? sprintf("%.2f", v / fl) : ""
      row = row " " v " | " fl " | " ratio " |"
    }
    print row
  }
}'
echo "each benchmark's report: $log" >&2
