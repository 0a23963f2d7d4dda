#!/usr/bin/env bash
# Installs the game's .deb with apt into a fresh Debian root made here (debootstrap, minbase) and plays the headless
# demo from the installed path. Needs root and Debian's mirror; takes minutes, so it is run by hand, never by CI.
# Usage: scripts/package-test.sh [DEB]        (default: builds one with scripts/package.sh)
#        KEYFALL_CHROOT=DIR keeps the fresh root there (default: a temporary folder, removed afterwards)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: needs root (debootstrap and chroot)" >&2
  exit 1
fi
deb="${1:-}"
if [ -z "$deb" ]; then
  deb="$(scripts/package.sh | tail -n 1)"
fi
[ -f "$deb" ] || { echo "package-test: no package at $deb" >&2; exit 1; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap

root="${KEYFALL_CHROOT:-$(mktemp -d /tmp/keyfall-root.XXXXXX)}"
keep="${KEYFALL_CHROOT:+yes}"
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  [ -n "$keep" ] || rm -rf "$root"
}
trap cleanup EXIT

suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
echo "package-test: a fresh $suite root in $root"
debootstrap --variant=minbase "$suite" "$root" http://deb.debian.org/debian >"$root.debootstrap.log" 2>&1 ||
  { tail -n 20 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/keyfall.deb"

echo "package-test: apt-get install ./keyfall.deb"
chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/keyfall.deb >"$root/tmp/apt.log" 2>&1 ||
  { tail -n 30 "$root/tmp/apt.log" >&2; exit 1; }
chroot "$root" dpkg -s keyfall | sed -n 's/^\(Version\|Depends\):/&/p'
for f in /usr/games/keyfall /usr/share/applications/keyfall.desktop /usr/share/icons/hicolor/512x512/apps/keyfall.png \
         /usr/share/games/keyfall/assets/catalogue.json /usr/share/games/keyfall/config/product.json \
         /usr/share/man/man6/keyfall.6.gz /usr/share/doc/keyfall/copyright /usr/share/doc/keyfall/changelog.gz; do
  [ -f "$root$f" ] || { echo "package-test: $f not installed" >&2; exit 1; }
done
echo "package-test: installed files present"

# A player's home in the fresh root; the demo runs from / with nothing but the installed files.
chroot "$root" /usr/bin/env -i HOME=/home/player PATH=/usr/games:/usr/bin:/bin sh -c 'mkdir -p /home/player && cd / && keyfall --version'
out="$(chroot "$root" /usr/bin/env -i HOME=/home/player PATH=/usr/games:/usr/bin:/bin sh -c 'cd / && keyfall --headless --demo' 2>&1)"
echo "$out" | tail -n 8
echo "$out" | grep -q '^demo: .* score [0-9]*, [0-3] stars' || { echo "package-test: the demo did not finish a song" >&2; exit 1; }
[ -f "$root/home/player/.local/share/keyfall/progress.db" ] ||
  { echo "package-test: no progress in ~/.local/share/keyfall/progress.db" >&2; exit 1; }
echo "package-test: ok"
