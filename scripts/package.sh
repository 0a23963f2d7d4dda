#!/usr/bin/env bash
# Builds the Debian package of the game: build/package/keyfall_<version>_<arch>.deb (its path is the last line).
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# dpkg-shlibdeps (dpkg-dev) reads the binary's library dependencies for the package's Depends line.
if ! dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q "install ok installed"; then
  SUDO=(); [ "$(id -u)" -eq 0 ] || SUDO=(sudo)
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends dpkg-dev
fi
cmake --preset package >/dev/null
cmake --build --preset package -j "${KEYFALL_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target keyfall
rm -f build/package/keyfall_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb="$(ls build/package/keyfall_*.deb)"
dpkg-deb --info "$deb" | sed -n 's/^ *\(Package\|Version\|Architecture\|Depends\|Installed-Size\):/&/p'
echo "$deb"
