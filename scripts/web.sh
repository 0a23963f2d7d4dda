#!/usr/bin/env bash
# Builds the browser build into build/web/: index.html, the module (keyfall.js, .wasm, .worker.js) and the packed
# assets (keyfall.data). Debian's emscripten is installed when missing. Serve it with web/serve.py.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v emcc >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq emscripten
fi
# Debian's emscripten runs its JavaScript tools on Node with Debian's node modules (acorn).
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
jobs="${KF_JOBS:-4}"
emcmake cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
mkdir -p build/web
cp web/index.html build/web/index.html
for f in keyfall.js keyfall.wasm keyfall.worker.js keyfall.data; do
  cp "build/web-cmake/app/$f" "build/web/$f"
done
# The music is streamed from beside the page rather than packed (see platform/web/CMakeLists.txt).
rm -rf build/web/assets
mkdir -p build/web/assets
cp -r assets/music build/web/assets/music
echo "web build in build/web/ ($(du -ch build/web/keyfall.* | tail -1 | cut -f1) of module and packed assets, $(du -sh build/web/assets | cut -f1) of streamed music); serve it with web/serve.py"
