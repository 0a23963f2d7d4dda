#!/usr/bin/env bash
# The kill test: 100 runs of the game (headless, on one data folder), each an autoplayed session through the menu,
# play, the gold rain, the continue offer, the results and the shop page, killed with SIGKILL at a random moment of
# the session (never after its end) and followed by a normal start. After each kill the store must pass SQLite's
# integrity check, hold only values the session could have committed (no rule that writes several keys split, no key
# the game does not name with `store-keys`), and the next start must reach the menu.
# Run by hand, never by CI (a few minutes). Usage: scripts/killtest.sh [RUNS]; KILLTEST_SEED fixes the sessions.
#
# Every session first runs to its end on a copy of the store: the game is deterministic (seeded, virtual clock), so
# the `store` lines of that reference run are the states the killed run passes through at those points, and the
# killed store must lie between the last one it printed and the next.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-100}"
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${KEYFALL_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target keyfall
game="$PWD/build/release/app/keyfall"
# The product settings of the tests: the promotion's file host on a closed loopback port, so nothing is fetched from
# outside if a press ever lands on the settings page.
product="$PWD/tests/fixtures/product.json"
levels="$(grep -c '"id"' assets/catalogue.json)"
work="$(mktemp -d "${TMPDIR:-/tmp}/keyfall-killtest-XXXXXX")"
data="$work/data"
mkdir -p "$data"
RANDOM="${KILLTEST_SEED:-16}"

now_us() { echo "${EPOCHREALTIME/./}"; }
# A pipe that never carries anything: `read -t` on it is a short sleep without starting a process.
exec {nap}<> <(:)

# key=value lines of a store file, in key order (nothing when there is no file yet).
snapshot() {
  if [ -f "$1" ]; then sqlite3 -batch -noheader -separator = "$1" 'SELECT key, value FROM progress ORDER BY key'; fi
}

# key=value lines of one `store` line of the game.
store_line() { sed -e 's/^{//' -e 's/}$//' | tr ',' '\n' | sed -e 's/"//g' -e 's/:/=/' | sed '/^$/d' | sort; }

value_of() { sed -n "s/^$2=//p" "$1"; }

# The checks of one store state P against the states A (last point passed) and B (next point). MODE: before (nothing
# may be written yet), migration (a start-up that changes the data version), normal, ended (the run had finished),
# restart (P is the store a normal start made from A). Prints FAIL lines, then "HELD k n": k of the n keys that
# differ between A and B hold B's value.
check_state() {
  awk -v mode="$1" -v A="$2" -v B="$3" -v P="$4" -v levels="$levels" -v singles="$single_keys" -v pers="$per_keys" -v songs="$song_keys" '
    function load(file, arr,   line, n) {
      while ((getline line < file) > 0) { n = index(line, "="); if (n > 0) arr[substr(line, 1, n - 1)] = substr(line, n + 1) }
      close(file)
    }
    function val(arr, k) { return (k in arr) ? arr[k] : "-" }
    function fail(text) { print "FAIL " text; ++fails }
    function same(x, y,   k) {
      for (k in x) if (val(y, k) != x[k]) return 0
      for (k in y) if (!(k in x)) return 0
      return 1
    }
    BEGIN {
      load(A, a); load(B, b); load(P, p)
      for (k in p) {
        if (k !~ ("^(" singles ")$") && k !~ ("^(" pers ")(0|[1-9][0-9]*)$") &&
            !(songs != "" && k ~ ("^(" songs ")[0-9a-f]+$"))) fail("a key the game does not use: " k "=" p[k])
        if (k ~ /^KEY_LEVEL_STAR[0-9]/ && (p[k] < 0 || p[k] > 6)) fail("a best stars code outside 0 to 6: " k "=" p[k])
        if (k ~ /^KEY_(GOLD|GEM)$/ && p[k] < 0) fail("a negative balance: " k "=" p[k])
      }
      if (val(p, "KEY_OPENGAME") == 301) {
        sel = ("KEY_ITEM_SELECTED" in p) ? p["KEY_ITEM_SELECTED"] : 0
        if (val(p, "KEY_ITEM" sel) != 1) fail("the theme in use (" sel ") is not owned")
      }
      if (mode == "before" && !same(a, p)) fail("the store changed before the session had started")
      if (mode == "ended" && !same(b, p)) fail("the store is not what the finished session left")
      if (mode == "migration" && !same(a, p)) {
        # Either nothing of the start-up or all of the migration (and the rate counters with it), and nothing else.
        for (k in p) if (p[k] != val(b, k)) fail("after the migration " k "=" p[k] " where the start-up leaves " val(b, k))
        split("KEY_OPENGAME KEY_RATE KEY_RATE_SHOW KEY_RATE_COUNT KEY_ITEM0 KEY_ITEM_SELECTED", need, " ")
        for (i in need) if (!(need[i] in p)) fail("the migration was split: " need[i] " is missing")
        for (k in a) if (k ~ /^KEY_LEVEL[0-9]+$/ && a[k] == 1 && substr(k, 10) + 0 < levels && val(p, k) != 1)
          fail("the migration lost the unlocked level " substr(k, 10))
      }
      if (mode == "normal") {
        for (k in a) keys[k]; for (k in b) keys[k]; for (k in p) keys[k]
        for (k in keys) if (val(p, k) != val(a, k) && val(p, k) != val(b, k))
          fail(k "=" val(p, k) " is neither the value before (" val(a, k) ") nor after (" val(b, k) ")")
        for (k in keys) if (k ~ /^KEY_LEVEL_HIGHTSCORE[0-9]+$/ || k ~ /^KEY_LEVEL_STAR[0-9]+$/) {
          lv = k; sub(/^KEY_LEVEL_(HIGHTSCORE|STAR)/, "", lv); lvs[lv]
        }
        for (lv in lvs) {
          pp = val(p, "KEY_LEVEL_HIGHTSCORE" lv) "/" val(p, "KEY_LEVEL_STAR" lv)
          pa = val(a, "KEY_LEVEL_HIGHTSCORE" lv) "/" val(a, "KEY_LEVEL_STAR" lv)
          pb = val(b, "KEY_LEVEL_HIGHTSCORE" lv) "/" val(b, "KEY_LEVEL_STAR" lv)
          if (pp != pa && pp != pb) fail("best score and stars of level " lv " split: " pp " between " pa " and " pb)
        }
        pp = val(p, "KEY_RATE_COUNT") "/" val(p, "KEY_RATE_SHOW")
        pa = val(a, "KEY_RATE_COUNT") "/" val(a, "KEY_RATE_SHOW")
        pb = val(b, "KEY_RATE_COUNT") "/" val(b, "KEY_RATE_SHOW")
        if (pp != pa && pp != pb) fail("the rate counters split: " pp " between " pa " and " pb)
      }
      if (mode == "restart" && val(a, "KEY_OPENGAME") == 301) {
        # A start on a store of this data version keeps everything; it only unlocks the first two levels and selects
        # the first.
        for (k in a) if (k != "KEY_LEVEL_SELECTED" && k != "KEY_LEVEL0" && k != "KEY_LEVEL1" && val(p, k) != a[k])
          fail("the next start changed " k " from " a[k] " to " val(p, k))
        if (val(p, "KEY_LEVEL0") != 1 || val(p, "KEY_LEVEL1") != 1) fail("the next start left level 0 or 1 locked")
      }
      if (mode == "restart" && val(a, "KEY_OPENGAME") != 301 && val(p, "KEY_OPENGAME") != 301) fail("the next start did not migrate")
      n = 0; k2 = 0
      for (k in a) diff[k]; for (k in b) diff[k]
      for (k in diff) if (val(a, k) != val(b, k)) { ++n; if (val(p, k) == val(b, k)) ++k2 }
      print "HELD " k2 " " n
    }'
}

# --- one session's script, from the store it starts on ---

script_lines=()
labels=()
emit() { script_lines+=("$*"); }
mark() { emit store; labels+=("$1"); }
# The player stays on a screen a while: 10 to 50 s, a few milliseconds of the headless game, so that kills land there.
linger() { emit "frames $((600 + RANDOM % 2400))"; }

# Writes the session into $1. $2: the store it starts on (key=value lines).
make_session() {
  local pre="$2" level=0 last=0 declines=0 games=$((1 + RANDOM % 3)) at_menu=1 g stars rate_count rate_show won=" "
  script_lines=()
  labels=()
  if [ "$(value_of "$pre" KEY_OPENGAME)" = 301 ]; then
    rate_count="$(value_of "$pre" KEY_RATE_COUNT)"; rate_show="$(value_of "$pre" KEY_RATE_SHOW)"
  else
    rate_count=0; rate_show=0   # the start-up resets them
  fi
  rate_count="${rate_count:-0}"; rate_show="${rate_show:-0}"
  local locked=""
  # A locked row among those that show whole above the bottom tabs.
  for l in 2 3 4; do [ "$(value_of "$pre" "KEY_LEVEL$l")" = 1 ] || { locked="$l"; break; }; done

  emit "ads fill=1 latency=0.1 watch=1"
  mark "start"
  emit "waitfor AdClose 15"          # the app-open ad at the end of the start-up
  emit "click AdClose"
  emit "waitfor ButtonPlaying 30"
  mark "menu"; linger
  for ((g = 1; g <= games; g++)); do
    if [ "$at_menu" = 1 ]; then
      if [ $((RANDOM % 4)) = 0 ]; then
        emit "click ButtonMenuBottom1"; emit "wait 0.5"; mark "shop $g"; linger
        emit "click ButtonMenuBottom0"; emit "waitfor ButtonPlaying 5"
      fi
      if [ $((RANDOM % 4)) = 0 ]; then emit "click ButtonFAV 1"; emit "wait 0.2"; mark "heart $g"; linger; fi
      if [ -n "$locked" ] && [ $((RANDOM % 3)) = 0 ]; then
        emit "click ButtonAds 1"; emit "wait 1.3"; emit "waitfor AdClose 3"; emit "click AdClose"
        level="$locked"; locked=""
      elif [ $((RANDOM % 2)) = 0 ]; then
        emit "click ButtonPlaying"; level="$last"
      else
        level=$((RANDOM % 2)); emit "click ButtonPlay $((level + 1))"
      fi
      emit "waitfor ButtonOriginal 30"
      mark "mode choice $g"; linger
    fi
    last="$level"
    stars="$(value_of "$pre" "KEY_LEVEL_STAR$level")"
    [ "$(value_of "$pre" KEY_OPENGAME)" = 301 ] || stars=0   # the start-up migrates the store
    local challenge=0 win=0
    if [ "${stars:-0}" -ge 3 ] && [ $((RANDOM % 2)) = 0 ]; then challenge=1; fi
    emit "click $([ "$challenge" = 1 ] && echo ButtonChallenge || echo ButtonOriginal)"
    emit "autoplay on"
    emit "wait 3"
    mark "play $g"
    if [ "$challenge" = 0 ] && [ $((RANDOM % 2)) = 0 ]; then
      win=1
      # The gold rain comes first when the level had fewer than three stars.
      if [ "${stars:-0}" -lt 3 ] && [[ "$won" != *" $level "* ]]; then emit "waitfor GoldWinDown 400"; mark "gold rain $g"; fi
      won+="$level "
      emit "waitfor SceneEndGame 400"
    else
      emit "wait $((8 + RANDOM % 25))"; emit "autoplay off"
      emit "waitfor ButtonClose 30"
      mark "continue offer $g"; linger
      if [ $((RANDOM % 3)) = 0 ]; then
        emit "click ButtonAds"; emit "wait 1.3"; emit "waitfor AdClose 3"; emit "click AdClose"
        emit "autoplay on"; emit "wait $((4 + RANDOM % 12))"; emit "autoplay off"
        emit "waitfor ButtonClose 30"
        mark "second offer $g"; linger
      fi
      emit "click ButtonClose"
      declines=$((declines + 1))
      # Every other declined offer shows an interstitial before the results.
      if [ $((declines % 2)) = 1 ]; then emit "waitfor AdClose 5"; emit "click AdClose"; fi
      emit "waitfor SceneEndGame 30"
    fi
    emit "autoplay off"
    emit "wait 8"                      # the reveal of the results
    mark "results $g"; linger
    if [ $((RANDOM % 4)) = 0 ]; then emit "waitfor Fav 5"; emit "click Fav"; emit "wait 0.2"; mark "results heart $g"; linger; fi
    if [ "$win" = 1 ] && [ $((RANDOM % 2)) = 0 ]; then
      emit "waitfor X2Gold 5"; emit "click X2Gold"; emit "wait 1.3"; emit "waitfor AdClose 3"; emit "click AdClose"
      emit "wait 2.5"; mark "double gold $g"; linger
    fi
    if [ "$g" -lt "$games" ] && [ $((RANDOM % 3)) = 0 ]; then
      emit "waitfor Replay 10"; emit "click Replay"; emit "waitfor ButtonOriginal 30"; mark "replay $g"; linger
      at_menu=0
    else
      emit "waitfor Home 10"; emit "click Home"
      if [ "$rate_count" -lt "$rate_show" ]; then
        rate_count=$((rate_count + 1))
      else
        rate_count=0; rate_show=$((rate_show + 2))
        emit "waitfor ButtonLater 30"; emit "click ButtonLater"
      fi
      emit "waitfor ButtonPlaying 30"
      mark "menu after $g"; linger
      at_menu=1
    fi
  done
  printf '%s\n' "${script_lines[@]}" > "$1"
}

# --- the runs ---

# The keys the game keeps, as it names them itself: those that stand alone, and those a level index or a theme id
# follows. And the shop, which is not in every build: the sessions open its page, and press none of its buttons.
mkdir -p "$work/probe"
probe="$(printf 'ads fill=0\nwaitfor ButtonPlaying 30\nstore-keys\ndump PageShop\n' |
  "$game" --headless --product "$product" --data-dir "$work/probe" --script - 2> /dev/null)"
key_names() { head -1 <<< "$probe" | sed -n "s/.*\"$1\":\[\([^]]*\)\].*/\1/p" | tr -d '"' | tr ',' '|'; }
single_keys="$(key_names single)"
per_keys="$(key_names level)|$(key_names theme)"
song_keys="$(key_names song)"   # followed by the content hash of one of the player's own songs
if [ -z "$single_keys" ] || [ "$per_keys" = "|" ]; then
  echo "killtest: the game did not name its store keys (store-keys)" >&2
  exit 1
fi
echo "killtest: the game's store keys: $single_keys; with a level or theme number: $per_keys; with a song's hash: $song_keys"
if grep -q '"name":"ButtonGold"' <<< "$probe"; then
  echo "killtest: the shop has its buttons in this build; the sessions only open its page (the soak buys themes)"
else
  echo "killtest: the shop page has nothing to press in this build; the sessions only open it"
fi

printf '%4s %9s  %-38s %-44s %s\n' run "killed at" "between" "store held" "next start"
failures=0
ended_early=0
restarted=0
integrity_ok=0
starts_ok=0
rules_ok=0
declare -A phase_count
for ((run = 1; run <= runs; run++)); do
  dir="$work/run$run"
  mkdir -p "$dir/ref" "$dir/chk"
  seed=$((RANDOM * 32768 + RANDOM))
  # A tenth of the runs start on a store of an older data version, so the kill can land in the migration.
  old=0
  if [ -f "$data/progress.db" ] && [ $((run % 10)) = 5 ]; then
    old=1
    sqlite3 "$data/progress.db" "INSERT OR REPLACE INTO progress VALUES ('KEY_OPENGAME', 300), ('KEY_GOLD', 5000), ('KEY_LEVEL_FAV3', 1), ('KEY_LEVEL_HIGHTSCORE4', 999);"
  fi
  [ -f "$data/progress.db" ] || old=1   # the very first start migrates from nothing
  if [ -f "$data/progress.db" ]; then sqlite3 "$data/progress.db" ".backup '$dir/ref/progress.db'"; fi
  snapshot "$dir/ref/progress.db" > "$dir/pre.txt"
  make_session "$dir/session.txt" "$dir/pre.txt"
  # The killed run then stays on the menu for a long while (some 2 s), so that the kill never comes after its end.
  { cat "$dir/session.txt"; echo "frames 120000"; } > "$dir/session-kill.txt"

  # The reference run, with the moment each of its `store` lines came. The output goes to a file that is read as
  # it grows (a pipe would be read a byte at a time and fall behind the game).
  : > "$dir/ref.raw"
  : > "$dir/ref.out"
  t0="$(now_us)"
  "$game" --headless --product "$product" --seed "$seed" --data-dir "$dir/ref" --script "$dir/session.txt" \
    > "$dir/ref.raw" 2> "$dir/ref.err" &
  pid=$!
  exec {out}< "$dir/ref.raw"
  partial=""
  while :; do
    if kill -0 "$pid" 2> /dev/null; then alive=1; else alive=0; fi
    while IFS= read -r -u "$out" line; do
      echo "$(( ${EPOCHREALTIME/./} - t0 )) $partial$line" >> "$dir/ref.out"
      partial=""
    done
    partial+="$line"
    [ "$alive" = 1 ] || break
    read -t 0.0005 -u "$nap" || true
  done
  exec {out}<&-
  set +e
  wait "$pid"
  status=$?
  set -e
  points="$(wc -l < "$dir/ref.out")"
  if [ "$status" != 0 ] || [ "$points" != "${#labels[@]}" ]; then
    echo "killtest: run $run: the session failed to run through on a copy of the store (exit $status):" >&2
    tail -3 "$dir/ref.err" >&2
    echo "killtest: kept in $work" >&2
    exit 1
  fi
  for ((i = 0; i < points; i++)); do
    sed -n "$((i + 1))p" "$dir/ref.out" | cut -d' ' -f2- | store_line > "$dir/ref$i.txt"
  done
  mapfile -t at < <(cut -d' ' -f1 "$dir/ref.out")

  # The moment of the kill: a random stretch between two points of the session (the start-up more often when the
  # data version changes), then a random moment inside it. Only inside the session: never after its last point.
  if [ "$old" = 1 ] && [ $((RANDOM % 10)) -lt 7 ]; then stretch=$((RANDOM % 2)); else stretch=$((RANDOM % points)); fi
  from=0
  [ "$stretch" = 0 ] || from="${at[stretch - 1]}"
  to="${at[stretch]}"
  delay_us=$(( from + (to - from) * (RANDOM % 1000) / 1000 ))

  # The killed run may go faster than the reference's clock said (its lines were read as they came): a run that got
  # through every point of its session before the kill starts again on the store it started on, with half the delay.
  rm -rf "$dir/start"
  mkdir -p "$dir/start"
  cp -p "$data"/progress.db* "$dir/start/" 2> /dev/null || true
  tries=0
  while :; do
    tries=$((tries + 1))
    set +e
    "$game" --headless --product "$product" --seed "$seed" --data-dir "$data" --script "$dir/session-kill.txt" > "$dir/kill.out" 2> "$dir/kill.err" &
    pid=$!
    sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    status=$?
    set -e
    if [ "$status" != 137 ] && [ "$status" != 0 ]; then break; fi   # a crash: reported below
    if [ "$status" = 137 ] && [ "$(wc -l < "$dir/kill.out")" -lt "$points" ]; then break; fi
    [ "$tries" -lt 16 ] || break
    delay_us=$((delay_us / 2))
    rm -f "$data"/progress.db*
    cp -p "$dir/start"/progress.db* "$data/" 2> /dev/null || true
  done
  restarted=$((restarted + tries - 1))

  # Only whole lines were printed before the kill; a line cut short was not reached.
  printed="$(wc -l < "$dir/kill.out")"
  reached=$printed
  diverged=""
  for ((i = 0; i < reached; i++)); do
    sed -n "$((i + 1))p" "$dir/kill.out" | store_line > "$dir/kill$i.txt"
    cmp -s "$dir/kill$i.txt" "$dir/ref$i.txt" || { diverged="point $i (${labels[i]}) differs from the reference run"; break; }
  done
  if [ "$reached" = 0 ]; then before="$dir/pre.txt"; before_label="launch"; else before="$dir/ref$((reached - 1)).txt"; before_label="${labels[reached - 1]}"; fi
  if [ "$reached" -lt "$points" ]; then after="$dir/ref$reached.txt"; after_label="${labels[reached]}"; else after="$before"; after_label="idle"; fi
  outside=""
  [ "$reached" -lt "$points" ] && [ "$status" = 137 ] || outside="the kill came after the session's end"
  crashed=""
  if [ "$status" = 137 ]; then mode=normal; else mode=ended; ended_early=$((ended_early + 1)); fi
  [ "$status" = 137 ] || [ "$status" = 0 ] || crashed="the game exited with status $status before the kill"
  [ "$reached" = 0 ] && [ "$mode" = normal ] && mode=before
  [ "$reached" = 1 ] && [ "$old" = 1 ] && [ "$mode" = normal ] && mode=migration

  # The killed store, checked on a copy, as the next start will find it (journal and all).
  cp -p "$data"/progress.db* "$dir/chk/" 2> /dev/null || true
  if [ -f "$dir/chk/progress.db" ]; then
    integrity="$(sqlite3 "$dir/chk/progress.db" 'PRAGMA integrity_check' 2>&1 | tr '\n' ' ' | sed 's/ $//')"
  else
    integrity="ok"   # killed before the store file was made
  fi
  snapshot "$dir/chk/progress.db" > "$dir/killed.txt"
  result="$(check_state "$mode" "$before" "$after" "$dir/killed.txt")"
  fails="$(grep '^FAIL' <<< "$result" || true)"
  read -r _ held_k held_n < <(grep '^HELD' <<< "$result")
  keys="$(wc -l < "$dir/killed.txt")"
  if [ "$mode" = ended ]; then held="the finished session ($keys keys)"
  elif [ "$held_n" = 0 ] || [ "$held_k" = 0 ]; then held="as at \"$before_label\" ($keys keys)"
  elif [ "$held_k" = "$held_n" ]; then held="as at \"$after_label\" ($keys keys)"
  else held="\"$before_label\" + $held_k of $held_n changes ($keys keys)"; fi

  # The next start: an ordinary one, up to the menu.
  set +e
  printf 'ads fill=0\nwaitfor ButtonPlaying 30\nstore\n' |
    "$game" --headless --product "$product" --seed "$seed" --data-dir "$data" --script - > "$dir/restart.out" 2> "$dir/restart.err"
  restart_status=$?
  set -e
  next="menu"
  [ "$restart_status" = 0 ] && [ -s "$dir/restart.out" ] || next="FAILED (exit $restart_status)"
  if compgen -G "$data/progress.db.corrupt-*" > /dev/null; then next="$next, store set aside"; fi
  snapshot "$data/progress.db" > "$dir/restarted.txt"
  restart_check="$(check_state restart "$dir/killed.txt" "$dir/killed.txt" "$dir/restarted.txt" | grep '^FAIL' || true)"
  after_integrity="$(sqlite3 "$data/progress.db" 'PRAGMA integrity_check' 2>&1 | tr '\n' ' ' | sed 's/ $//')"

  problems="${crashed:+ $crashed;}${outside:+ $outside;}"
  [ "$integrity" = ok ] && integrity_ok=$((integrity_ok + 1)) || problems+=" integrity: $integrity;"
  [ "$after_integrity" = ok ] || problems+=" integrity after the next start: $after_integrity;"
  [ -z "$fails$diverged" ] && rules_ok=$((rules_ok + 1)) || problems+=" ${diverged:+$diverged; }$(sed 's/^FAIL //' <<< "$fails" | tr '\n' ';')"
  [ "$next" = menu ] && [ -z "$restart_check" ] && starts_ok=$((starts_ok + 1)) || problems+=" next start: $next $(sed 's/^FAIL //' <<< "$restart_check" | tr '\n' ';')"
  phase="$before_label -> $after_label"
  [ "$mode" = ended ] && phase="(ended before the kill)"
  case "$before_label" in
    launch) phase_key="launch" ;;
    start) phase_key="start-up" ;;
    menu|menu\ after*|heart*) phase_key="menu" ;;
    shop*) phase_key="shop page" ;;
    mode\ choice*|replay*) phase_key="mode choice" ;;
    play*) phase_key="play" ;;
    gold\ rain*) phase_key="gold rain" ;;
    continue\ offer*|second\ offer*) phase_key="continue offer" ;;
    results*|double\ gold*) phase_key="results" ;;
    *) phase_key="$before_label" ;;
  esac
  phase_count["$phase_key"]=$(( ${phase_count["$phase_key"]:-0} + 1 ))
  printf '%4d %6d ms  %-38s %-44s %s%s\n' "$run" $((delay_us / 1000)) "${phase}$([ "$old" = 1 ] && echo ' [migr]')" "$held" "$next" \
    "${problems:+   <- FAIL:$problems}"
  if [ -n "$problems" ]; then failures=$((failures + 1)); fi
done

echo
summary=""
for k in "${!phase_count[@]}"; do summary+="${summary:+, }$k ${phase_count[$k]}"; done
echo "killtest: kills by screen: $summary"
echo "killtest: $runs runs, $((runs - ended_early)) killed, $ended_early ended before the kill; integrity check ok $integrity_ok/$runs;" \
  "rules held $rules_ok/$runs; next start reached the menu with the store kept $starts_ok/$runs; $restarted kills started again to land inside the session"
if [ "$failures" -gt 0 ]; then
  echo "killtest: FAILED: $failures runs; everything is kept in $work"
  exit 1
fi
echo "killtest: ok"
rm -rf "$work"
