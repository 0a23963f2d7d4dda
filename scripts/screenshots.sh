#!/usr/bin/env bash
# Takes the README's screenshots from the real renderer (SDL, software, offscreen driver): the menu, a game in
# mid-flight and the results of that game, as menu.png, game.png and results.png.
# Usage: scripts/screenshots.sh [--out DIR] [--window WxH] [--game PATH]
#   --out DIR      where the pictures go (default docs/screenshots)
#   --window WxH   the window (default 540x960, half the 1080 x 1920 canvas)
#   --game PATH    the game binary (default build/release/app/keyfall, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
out="docs/screenshots"
window="540x960"
game="build/release/app/keyfall"
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --window) window="$2"; shift 2 ;;
    --game) game="$2"; shift 2 ;;
    *) echo "screenshots: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ ! -x "$game" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target keyfall >/dev/null
fi
mkdir -p "$out"
out="$(cd "$out" && pwd)"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

# The first level from a fresh progress store: the menu, then the bot plays a third of the song and stops, the next
# tile falls out untouched, the continue offer is declined and the results show the stars earned.
script="$data/shots.txt"
cat >"$script" <<SCRIPT
ads fill=0
waitfor ButtonPlaying
wait 1
screenshot $out/menu.png
click ButtonPlaying
waitfor ButtonOriginal
click ButtonOriginal
autoplay on
wait 24
screenshot $out/game.png
wait 24
autoplay off
waitfor ButtonClose 20
click ButtonClose
wait 3.5
screenshot $out/results.png
quit
SCRIPT
SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  "$game" --window "$window" --data-dir "$data" --script "$script" >"$data/out.txt" 2>"$data/err.txt" ||
  { cat "$data/err.txt" >&2; echo "screenshots: the game's script failed" >&2; exit 1; }
for shot in menu game results; do
  [ -s "$out/$shot.png" ] || { echo "screenshots: $out/$shot.png was not written" >&2; exit 1; }
done
echo "screenshots: $out/menu.png $out/game.png $out/results.png"
