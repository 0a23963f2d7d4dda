#!/usr/bin/env bash
# The installed game runs from any folder on its installed assets: `cmake --install` into a temporary prefix, a level
# renamed in the installed copy only, and the headless demo run from / must name the renamed level.
# Usage: installed_game.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/keyfall share/applications/keyfall.desktop share/icons/hicolor/512x512/apps/keyfall.png \
         share/keyfall/assets/catalogue.json share/keyfall/config/product.json share/man/man6/keyfall.6.gz \
         share/doc/keyfall/copyright share/doc/keyfall/changelog.gz; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
grep -q '^Exec=keyfall$' "$prefix/share/applications/keyfall.desktop"
assets="$prefix/share/keyfall/assets"
demo() { (cd / && env -u KEYFALL_ASSETS HOME="$prefix/home" XDG_DATA_HOME="$prefix/home/data" "$prefix/bin/keyfall" --headless --demo 2>&1 | tail -n 1); }
# The demo names the level it plays: rename that level in the installed copy, with its chart, and play again.
first="$(demo)"
echo "$first"
name="$(echo "$first" | sed -n 's/^demo: "\(.*\)" by \(.*\): score.*/\1/p')"
singer="$(echo "$first" | sed -n 's/^demo: "\(.*\)" by \(.*\): score.*/\2/p')"
[ -n "$name" ] && [ -f "$assets/metadata/$singer-$name" ] || { echo "the demo did not play an installed level" >&2; exit 1; }
new="$name Installed"
sed -i "s/\"name\": *\"$name\"/\"name\":\"$new\"/" "$assets/catalogue.json"
cp "$assets/metadata/$singer-$name" "$assets/metadata/$singer-$new"
second="$(demo)"
echo "$second"
echo "$second" | grep -q "^demo: \"$new\"" || { echo "the installed game did not read its installed assets" >&2; exit 1; }
# The manual page is the --help text's: every option the game lists is in it.
page="$(gzip -dc "$prefix/share/man/man6/keyfall.6.gz")"
"$prefix/bin/keyfall" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | while read -r opt; do
  echo "$page" | grep -q -- "$(echo "$opt" | sed 's/-/\\\\-/g')" || { echo "keyfall(6) lacks $opt" >&2; exit 1; }
done
