#!/usr/bin/env bash
# Writes the keyfall(6) manual page from the game's own --help text, so the two never disagree.
# Usage: packaging/manpage.sh KEYFALL_BINARY OUT_FILE     (OUT_FILE: roff; .gz added by the caller)
set -euo pipefail
binary="$1"
out="$2"
help="$("$binary" --help)"
version="$("$binary" --version | sed 's/^keyfall //')"
# roff: a backslash doubled, a minus written as \- (a hyphen would break option names), a leading dot escaped.
esc() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e 's/^\./\\\&./'; }
{
  echo ".TH KEYFALL 6 \"\" \"keyfall $version\" \"Games\""
  echo ".SH NAME"
  echo "keyfall \\- $(echo "$help" | sed -n '1s/^keyfall [^:]*: //p' | esc)"
  echo ".SH SYNOPSIS"
  echo ".B keyfall"
  echo "[\\fIOPTION\\fR]..."
  echo ".SH DESCRIPTION"
  echo "Tiles fall down four lanes; play each tile before it leaves the bottom of the screen to play the song's piano"
  echo "notes. Click or touch a tile, or press its lane's key (D, F, J and K, or the arrows); hold a long tile through"
  echo "its length. Each third of the song earns a star; three stars open the Challenge, which keeps getting faster."
  echo "F11 toggles full screen, the mouse wheel scrolls the song list, Escape closes what is on top."
  echo ".SH OPTIONS"
  # "  --option ARG      what it does": the option and its argument in bold and italics, the text below.
  echo "$help" | sed -n '3,$p' | while IFS= read -r line; do
    opt="$(echo "$line" | sed -E 's/^  (-[^ ]+( [^ ]+)?(, -[^ ]+)?) {2,}.*$/\1/')"
    text="$(echo "$line" | sed -E 's/^  -[^ ]+( [^ ]+)?(, -[^ ]+)? {2,}//')"
    echo ".TP"
    echo "\\fB$(echo "$opt" | esc | sed -E 's/ ([A-Z][^ ,]*)$/\\fR \\fI\1\\fR/; s/$/\\fR/')"
    echo "$text" | esc
  done
  echo ".SH FILES"
  echo ".TP"
  echo ".I \$XDG_DATA_HOME/keyfall/progress.db"
  echo "The player's progress (by default under ~/.local/share/keyfall)."
  echo ".TP"
  echo ".I \$XDG_DATA_HOME/keyfall/window.json"
  echo "The window's size, place and full screen, kept for the next run."
  echo ".SH ENVIRONMENT"
  echo ".TP"
  echo ".B KEYFALL_ASSETS"
  echo "A folder of assets to read instead of the installed ones."
  echo ".TP"
  echo ".B SDL_VIDEODRIVER"
  echo "SDL's video driver; \\fBoffscreen\\fR runs a script without a display."
  echo ".SH EXIT STATUS"
  echo "0 when the game or its script ended normally, 1 when no window could be made, 2 for a bad argument or a"
  echo "script error, 3 when no display answers."
} > "$out"
