#!/usr/bin/env bash
# Starts the real tavro-app on a virtual X display (no tray there) with a
# fresh configuration and waits for its window "Tavro". A second launch hands
# over to it and exits 0; closing the window then ends the app with 0. A
# second run ends by SIGTERM, with 0 within 5 seconds.
# Usage: smoke.sh TAVRO_APP
set -euo pipefail

app="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
XVFB_PID=""
trap 'if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
. "$here/../../support/private_display.sh"
start_private_display "$work"
# A private home, no session bus (so no portal), and tavro found beside the app.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TAVRO_CONFIG_DIR="$work/home/.config/tavro"
export XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset TAVRO_BIN TAVRO_COLOR_SCHEME QT_QPA_PLATFORM

# The id of the app's window "Tavro", waiting up to 15 s for it.
window() {
  local pid="$1" id
  for _ in $(seq 150); do
    id="$(xwininfo -root -tree 2>/dev/null | grep '"Tavro": ("tavro-app"' | awk '{print $1; exit}' || true)"
    if [ -n "$id" ]; then
      echo "$id"
      return
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "smoke: no window \"Tavro\" within 15 s" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

# Waits up to 5 s for `pid` to end and expects exit code 0.
ended() {
  local pid="$1" rc=0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "smoke: $2: still running 5 s later" >&2
    kill -KILL "$pid"
    exit 1
  fi
  wait "$pid" || rc=$?
  echo "smoke: $2: exit code $rc"
  [ "$rc" -eq 0 ] || exit 1
}

"$app" &
pid=$!
id="$(window "$pid")"
"$app" &
ended $! "second launch"
kill -0 "$pid" || { echo "smoke: the first app ended after the second launch" >&2; exit 1; }
"${TAVRO_PYTHON:-python3}" "$here/close_window.py" "$id"
ended "$pid" "window closed"

"$app" &
pid=$!
window "$pid" >/dev/null
kill -TERM "$pid"
ended "$pid" "SIGTERM"
