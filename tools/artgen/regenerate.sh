#!/usr/bin/env bash
# Rebuilds keyfall-artgen and redraws assets/sprites/ and docs/sprites.png.
#   tools/artgen/regenerate.sh           regenerate into the repository
#   tools/artgen/regenerate.sh --check   regenerate twice into temporary folders and compare byte for byte with
#                                        each other and with the committed files (exit 1 on any difference)
# Needs Debian's libcairo2-dev and fonts-dejavu-core. BUILD_DIR overrides the build folder (default build-art/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build-art}"

# Reuse a configured tree (the whole game's or the tool's own); otherwise configure the tool on its own.
log="$(mktemp)"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root/tools/artgen" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
cmake --build "$build" --target keyfall-artgen -j "$(nproc)" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
rm -f "$log"
tool="$build/tools/artgen/keyfall-artgen"
[[ -x "$tool" ]] || tool="$build/keyfall-artgen"
if [[ ! -x "$tool" ]]; then
  echo "keyfall-artgen was not built (is libcairo2-dev installed?)" >&2
  exit 1
fi

if [[ "${1:-}" != "--check" ]]; then
  "$tool" "$root"
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" "$work/a" >/dev/null
"$tool" "$work/b" >/dev/null
status=0
while IFS= read -r -d '' file; do
  rel="${file#"$work/a/"}"
  if ! cmp -s "$file" "$work/b/$rel"; then
    echo "not stable between runs: $rel"; status=1
  fi
  if ! cmp -s "$file" "$root/$rel"; then
    echo "differs from the committed file: $rel"; status=1
  fi
done < <(find "$work/a" -type f -print0 | sort -z)
count="$(find "$work/a" -type f | wc -l)"
[[ $status -eq 0 ]] && echo "artgen check: $count files byte-identical across two runs and with the repository"
exit $status
