# Sourced by the shell tests that start a real window. start_private_display
# DIR starts Xvfb on a display it picks itself (-displayfd), exports DISPLAY
# and sets XVFB_PID; `xvfb-run -a` can hand two concurrent tests the same
# display. The caller stops it: kill "$XVFB_PID".
# -noreset: a server that resets when its last client leaves turns away the
# window that connects meanwhile, and a reader or a probe may well be that
# last client.
start_private_display() {
  local dir="$1"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$dir/display" ]; then
    cat "$dir/xvfb.log" >&2
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
}
