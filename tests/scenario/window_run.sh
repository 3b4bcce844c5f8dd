#!/usr/bin/env bash
# The game in its real SDL window under a virtual X server, driven by xdotool: the guest sign-in,
# the exit dialog by Escape, stage 1 after the tutorial, a SIGKILL in the battle, a second launch
# that signs in by itself, and SIGTERM. Every wait is on something observable (the window, a
# line of the server's log, a process's end), each with a limit. Captures go to
# <build>/screenshots/window/.
#   window_run.sh <build dir> <source dir>
set -euo pipefail

build=${1:?build dir}
source=${2:?source dir}

if [ -z "${DISPLAY:-}" ] || [ -z "${WINDOW_RUN_UNDER_XVFB:-}" ]; then
  if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
    echo "window_run: Xvfb is missing (scripts/setup installs xvfb)" >&2
    exit 1
  fi
  export WINDOW_RUN_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi
for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "window_run: $tool is missing (scripts/setup)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/varoz-window-XXXXXX)
shots="$build/screenshots/window"
mkdir -p "$shots"
server_log="$work/requests.jsonl"
server_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null || true
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "window_run: $*" >&2
  if [ -f "$work/game.log" ]; then
    echo "--- game output" >&2
    tail -n 40 "$work/game.log" >&2
  fi
  if [ -f "$server_log" ]; then
    echo "--- the server's calls" >&2
    grep -o '"call":"[a-z]*"' "$server_log" | tr '\n' ' ' >&2
    echo >&2
  fi
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# Lines of the server's log for one call.
calls_of() { grep -c "\"call\":\"$1\"" "$server_log" 2>/dev/null || true; }
has_calls() { [ "$(calls_of "$1")" -ge "$2" ]; }

"$build/server/varoz-server" --port 0 --port-file "$work/port" --test-control --log "$server_log" \
  --data "$source/server/data" --resources "$build/assets-download" --db "$work/server.sqlite" \
  >"$work/server.out" 2>&1 &
server_pid=$!
wait_for 10 test -s "$work/port" || fail "the server wrote no port"
port=$(cat "$work/port")

export XDG_DATA_HOME="$work/home"
mkdir -p "$XDG_DATA_HOME"
export VAROZ_SERVER_LIVE="http://127.0.0.1:$port" VAROZ_API_PORT="$port"
export VAROZ_DEVICE_ID=0123456789abcdef0123456789abcdef VAROZ_ENVIRONMENT=device
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LANG=C.UTF-8
unset LC_ALL LC_MESSAGES

window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Varoz$' 2>/dev/null | head -n 1); [ -n "$window" ]; }

start_game() {
  "$build/src/app/varoz" >"$work/game.log" 2>&1 &
  game_pid=$!
  wait_for 20 find_window || fail "no window named Varoz"
}

# A click at a content point (the window's default scale is 2).
click() {
  xdotool mousemove --window "$window" $(($1 * 2)) $(($2 * 2))
  xdotool mousedown 1
  sleep 0.05
  xdotool mouseup 1
}
hold() {
  xdotool mousemove --window "$window" $(($1 * 2)) $(($2 * 2))
  xdotool mousedown 1
  sleep "$3"
  xdotool mouseup 1
}
drag() {
  xdotool mousemove --window "$window" $(($1 * 2)) $(($2 * 2))
  xdotool mousedown 1
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$window" $((($1 + ($3 - $1) * i / 10) * 2)) $((($2 + ($4 - $2) * i / 10) * 2))
    sleep 0.03
  done
  xdotool mouseup 1
}
capture() { import -window "$window" "$shots/$1.png"; }
store_file() { echo "$XDG_DATA_HOME/varoz/documents/.preference"; }

# First launch: the splash gives way to the login screen after 2 s.
start_game
sleep 3
capture login
click 240 194  # the guest button
wait_for 30 has_calls signup 1 || fail "no signup after the guest button"
# The server's two notices show as their pictures arrive; each closes by its own button.
for n in 1 2; do
  wait_for 20 has_calls picture "$n" || fail "the home tab fetched no picture for notice $n"
  sleep 1.5
  click 290 20
done
sleep 1
capture lobby
xdotool key --window "$window" Escape
sleep 1
capture exit_dialog
kill -0 "$game_pid" 2>/dev/null || fail "the game ended at Escape"
click 354 200  # the exit dialog's Cancel
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "the game ended at Cancel"

# Stage 1 from the home tab and the start screen; the first game is the tutorial's road.
click 404 281  # home: start
sleep 1.5
capture start
click 375 69   # stage 1
sleep 2.5
click 440 180            # step 1: a tap
sleep 3
hold 440 180 2.4         # step 2: a long hold
sleep 3
drag 150 190 420 190     # step 3: the wind, swiped to the right
sleep 9
click 58 40              # step 4: the potion
sleep 4
for _ in 1 2 3 4 5 6; do  # step 5: the item pages
  click 390 160
  sleep 0.6
done
sleep 1
click 320 196            # the ending dialog's start
wait_for 30 has_calls gamestart 1 || fail "no gamestart after the tutorial"
sleep 4
capture battle
kill -9 "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=""

# Second launch: it signs in with no click.
start_game
wait_for 30 has_calls signup 2 || fail "the second launch did not sign in by itself"
for n in 3 4; do
  wait_for 20 has_calls picture "$n" || fail "no picture for notice $n of the second launch"
  sleep 1.5
  click 290 20
done
sleep 1
capture lobby_again
[ -f "$(store_file)" ] || fail "no store file after the sign-in"
rm -f "$(store_file)"
kill -TERM "$game_pid"
status=0
end=$((SECONDS + 5))
while kill -0 "$game_pid" 2>/dev/null; do
  [ $SECONDS -lt $end ] || fail "the game did not end within 5 s of SIGTERM"
  sleep 0.1
done
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || fail "the game ended with status $status after SIGTERM"
[ -f "$(store_file)" ] || fail "the store was not written at the exit"
[ "$(calls_of apperror)" -eq 0 ] || fail "the server's log has an apperror"
echo "window_run: passed; captures in $shots"
