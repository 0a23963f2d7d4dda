#!/usr/bin/env bash
# The soak: set-up, release build, then a thousand autoplayed games in one headless game on a real store, checked
# after every game, with the memory printed every hundred. Run by hand, never by CI (about a minute).
# KEYFALL_JOBS caps the build's parallel jobs (default: every core). Extra arguments go to keyfall-soak (--games N, --seed N, --every N, --short-songs N, --gems N, --keep, --trace).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${KEYFALL_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target keyfall-soak
exec build/release/tools/soak/keyfall-soak "$@"
