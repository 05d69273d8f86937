#!/usr/bin/env bash
# Starts the real tavro-app on a virtual X display, waits for its window
# "Tavro", ends it with SIGTERM and expects exit code 0 within 5 seconds.
# Usage: smoke.sh TAVRO_APP
set -euo pipefail

app="$1"
work="$(mktemp -d)"
XVFB_PID=""
trap 'if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
. "$(dirname "$0")/../../support/private_display.sh"
start_private_display "$work"
# A private home, no session bus (so no portal), and tavro found beside the app.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TAVRO_CONFIG_DIR="$work/home/.config/tavro"
export XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset TAVRO_BIN TAVRO_COLOR_SCHEME QT_QPA_PLATFORM
"$app" &
pid=$!

found=""
for _ in $(seq 150); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Tavro"'; then
    found=yes
    break
  fi
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "smoke: no window \"Tavro\" within 15 s" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
fi
xwininfo -root -tree | grep '"Tavro"'

kill -TERM "$pid"
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "smoke: still running 5 s after SIGTERM" >&2
  kill -KILL "$pid"
  exit 1
fi
rc=0
wait "$pid" || rc=$?
echo "smoke: exit code $rc"
exit "$rc"
