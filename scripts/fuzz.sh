#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs them all side by side for SECONDS each (default 60),
# then prints the runs and findings of each. Usage: scripts/fuzz.sh [SECONDS]
# Needs clang, which the normal build does not: apt-get install clang
# Each target starts from its seeds in fuzz/corpus/<target> (left as they are) and keeps what it learns in
# build/fuzz/corpus/<target>; an input that crashes, hangs or leaks is written to build/fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: needs clang and clang++ (Debian: apt-get install clang)" >&2
  exit 1
fi

targets=(chart catalogue base64 richtext sprites script promo product midi)
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKF_BUILD_FUZZ=ON -DKF_BUILD_SDL=OFF -DKF_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/kf_fuzz_}"

mkdir -p "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  # A run that takes 10 s on one input is a hang; 2 GB of memory is a leak or a blow-up.
  "$build/fuzz/kf_fuzz_$t" -dict="fuzz/$t.dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" "fuzz/corpus/$t" \
    >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done

found=0
printf '%-10s %14s %8s  %s\n' target runs findings log
for t in "${targets[@]}"; do
  runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$t.log" | tail -1 | awk '{print $2}')"
  findings="$(find "$build/artifacts/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
  printf '%-10s %14s %8s  %s\n' "$t" "${runs:-?}" "$findings" "$build/logs/$t.log"
  [ "$findings" -eq 0 ] || found=1
done
if [ "$found" -ne 0 ]; then
  echo "fuzz: inputs that fail are in $build/artifacts/<target>/ (run a target on one to see it)" >&2
fi
exit "$found"
