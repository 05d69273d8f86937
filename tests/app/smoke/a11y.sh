#!/usr/bin/env bash
# The real tavro-app on a virtual X display with the accessibility bridge on
# and an AT-SPI client on a private session bus reading every event, as a
# screen reader does. The client drives Review (approve, then discard),
# Triage, Lint and the Vaults page, switches the vault, and quits; the app
# must stay on the bus throughout and end with 0.
# Usage: a11y.sh TAVRO_APP TAVRO PYTHON CLIENT
set -euo pipefail

app="$1" tavro="$2" python="$3" client="$4"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
XVFB_PID=""
trap 'if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
. "$here/../../support/private_display.sh"
start_private_display "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TAVRO_CONFIG_DIR="$work/home/.config/tavro"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/inbox"
chmod 700 "$XDG_RUNTIME_DIR"
unset TAVRO_BIN TAVRO_COLOR_SCHEME QT_QPA_PLATFORM TAVRO_VAULT
cd "$work"

"$tavro" init --demo --name Demo --root "$work/vault" >/dev/null
"$tavro" init --name Other --root "$work/other" >/dev/null
"$tavro" use "$work/vault" >/dev/null
mkdir -p "$XDG_CONFIG_HOME/tavro"
printf '[General]\nvaultPath=%s\nrecentVaults=%s\\n%s\nhasOpenedMainWindow=true\n' \
  "$work/vault" "$work/vault" "$work/other" >"$XDG_CONFIG_HOME/tavro/app.conf"
# Four documents the demo rules file and two they decline.
printf 'ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\nBill To: Jonah Vesk\nTotal: 1,180.00\n' >"$work/inbox/b-invoice.txt"
printf 'Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\nStatement date: 28/02/2026\nClosing balance 1,250.00\n' >"$work/inbox/c-statement.txt"
printf 'ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2025-0042\nInvoice Date: 03/06/2025\nBill To: Jonah Vesk\nTotal: 236.00\n' >"$work/inbox/d-invoice.txt"
printf 'Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\nStatement date: 31/01/2025\nClosing balance 1,000.00\n' >"$work/inbox/e-statement.txt"
printf 'shopping list: eggs, milk\n' >"$work/inbox/f-note.txt"
printf 'a poem about the sea\n' >"$work/inbox/g-poem.txt"

# Inside a private session bus: the a11y bus and its registry are started
# from it on demand.
dbus-run-session -- bash -s "$app" "$python" "$client" "$work" <<'INNER'
set -uo pipefail
app="$1" python="$2" client="$3" work="$4"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
"$app" --open-window "$work"/inbox/*.txt >"$work/app.log" 2>&1 &
pid=$!
rc=0
"$python" "$client" \
  "wait:Approve*" "pause:1" "press:Triage" "pause:1" "press:Review" "press:Approve*" \
  "wait:Review more documents" "press:Triage" "pause:1" "press:Lint" "pause:2" \
  "press:Vaults" "pause:2" "press:Review" "press:Review more documents" "pause:1" \
  "press:Vaults" "pause:2" "press:Other" "press:Use this vault" "pause:2" \
  "press:Review" "pause:1" "press:Triage" "pause:1" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "a11y: the client stopped with $rc" >&2
  cat "$work/app.log" >&2
  kill -KILL "$pid" 2>/dev/null
  exit 1
fi
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "a11y: still running after SIGTERM" >&2; kill -KILL "$pid"; exit 1; fi
wait "$pid"; code=$?
echo "a11y: the app ended with $code"
[ "$code" -eq 0 ] || { cat "$work/app.log" >&2; exit 1; }
INNER
