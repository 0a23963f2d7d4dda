#!/usr/bin/env bash
# Builds the browser build into build/web/: index.html, the module (keyfall.js, .wasm), the packed assets
# (keyfall.data: what the loading screen and the menu need), what is served beside them under assets/ (music, note
# samples, the later screens' pictures), the manifest, icons and the service worker (sw.js, with this build's version
# and file list), and a gzip twin (NAME.gz) of each file that compresses, which web/serve.py sends to browsers that
# take gzip. Debian's emscripten is installed when missing. Serve it with web/serve.py.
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
rm -rf build/web
mkdir -p build/web
cp web/index.html web/manifest.webmanifest build/web/
cp -r web/icons build/web/icons
mv build/web/icons/favicon.ico build/web/favicon.ico
for f in keyfall.js keyfall.wasm keyfall.data; do
  cp "build/web-cmake/app/$f" "build/web/$f"
done
# Served beside the page (see platform/web/CMakeLists.txt): the music, the note samples, the later pictures.
mkdir -p build/web/assets/sprites
cp -r assets/music build/web/assets/music
cp -r assets/SoundNotes build/web/assets/SoundNotes
while IFS= read -r f; do
  [ -n "$f" ] && cp "assets/sprites/$f" "build/web/assets/sprites/$f"
done < build/web-cmake/beside-pictures.txt

# The service worker keeps every file of this build under a version made of their contents.
python3 - <<'PY'
import hashlib, json, os
root = "build/web"
files = sorted(os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")
               for d, _, names in os.walk(root) for f in names)
digest = hashlib.sha256()
for f in files:
    digest.update(f.encode() + b"\0")
    with open(os.path.join(root, f), "rb") as fh:
        digest.update(hashlib.sha256(fh.read()).digest())
version = digest.hexdigest()[:16]
with open("web/sw.js") as fh:
    sw = fh.read()
sw = sw.replace("'@VERSION@'", json.dumps(version)).replace("@FILES@", json.dumps(["./"] + files))
with open(os.path.join(root, "sw.js"), "w") as fh:
    fh.write(sw)
with open(os.path.join(root, "version.txt"), "w") as fh:
    fh.write(version + "\n")
PY

# Gzip twins of the files that shrink by a tenth or more (text, the module, the package); pictures and sounds are
# compressed already.
find build/web -type f \( -name '*.js' -o -name '*.wasm' -o -name '*.data' -o -name '*.html' -o -name '*.json' \
     -o -name '*.webmanifest' -o -name '*.txt' \) -print0 | while IFS= read -r -d '' f; do
  gzip -9 -n -k -f "$f"
  if [ $(( $(stat -c %s "$f.gz") * 10 )) -gt $(( $(stat -c %s "$f") * 9 )) ]; then rm -f "$f.gz"; fi
done
echo "web build in build/web/ (version $(cat build/web/version.txt)): $(du -cb build/web/keyfall.{js,wasm,data} | tail -1 | cut -f1) bytes of module and package" \
     "($(du -cb build/web/keyfall.{js,wasm,data}.gz 2>/dev/null | tail -1 | cut -f1) gzipped), $(du -sb build/web/assets | cut -f1) bytes beside them; serve it with web/serve.py"
