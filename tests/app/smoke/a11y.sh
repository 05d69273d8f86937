#!/usr/bin/env bash
# The real tavro-app on a virtual X display with the accessibility bridge on
# and an AT-SPI client on a private session bus reading every event, as a
# screen reader does. Each ROAD is one test, so that they run side by side:
#   review    unticks and ticks a row through its accessible action, Tabs
#             from the ledger to "Correct destination…", approves, visits
#             Triage and discards the result
#   triage    Tabs through Triage: every stop named; the doctype picker is
#             one stop whose arrows pick a doctype the reader hears, and a
#             Space typed in the next field leaves the doctype as it was;
#             previews a row so named, whose sheet says why it gets its year
#   lint      opens and closes a group through its accessible action
#   settings  switches "Open at login" on and off (the autostart entry
#             follows); the window is a frame, the launch choice's options
#             are radio buttons, as are Appearance's modes, the one chosen
#             checked; every stop is named, Esc and Ctrl+W close it
#   vaults    a vault's page, every stop named, Tab going from the header's
#             buttons to the tabs, which are a tab list saying which one
#             shows; the create sheet opens on a named control
#   switch    switches the vault on another vault's page and visits each
#             screen
#   mistake   the vault's vault.yaml has a mistake: Review and the vault's
#             page say so, every stop named, tavro's words shown by their
#             link; the file put right (renamed over), the page comes back
# Each road quits from the menu; the app must live throughout and end with 0,
# and it logs no warning of Qt's accessibility tables.
# Exits 77 (skipped) when the accessibility stack is not installed.
# Usage: a11y.sh TAVRO_APP TAVRO PYTHON CLIENT ROAD
set -euo pipefail

app="$1" tavro="$2" python="$3" client="$4" road="$5"
here="$(cd "$(dirname "$0")" && pwd)"

skip() {
  echo "a11y: skipped: $1 (scripts/setup installs it)"
  exit 77
}
command -v dbus-run-session >/dev/null || skip "no dbus-run-session (dbus)"
command -v Xvfb >/dev/null || skip "no Xvfb (xvfb)"
[ -f /usr/share/dbus-1/services/org.a11y.Bus.service ] || skip "no AT-SPI bus service (at-spi2-core)"
"$python" -c 'import pyatspi' 2>/dev/null || skip "$python cannot import pyatspi (python3-pyatspi)"

work="$(mktemp -d)"
XVFB_PID=""
trap 'if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
. "$here/../../support/private_display.sh"
start_private_display "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TAVRO_CONFIG_DIR="$work/home/.config/tavro"
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/inbox"
chmod 700 "$XDG_RUNTIME_DIR"
unset TAVRO_BIN TAVRO_COLOR_SCHEME QT_QPA_PLATFORM TAVRO_VAULT
# Nothing of the session this runs in: its own buses are started below.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
cd "$work"

"$tavro" init --demo --name Demo --root "$work/vault" >/dev/null
"$tavro" init --name Other --root "$work/other" >/dev/null
"$tavro" use "$work/vault" >/dev/null
mkdir -p "$TAVRO_CONFIG_DIR"
printf '[General]\nvaultPath=%s\nrecentVaults=%s\\n%s\nhasOpenedMainWindow=true\n' \
  "$work/vault" "$work/vault" "$work/other" >"$XDG_CONFIG_HOME/tavro/app.conf"
# Two documents the demo rules file, four they leave for Triage.
printf 'ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\nBill To: Jonah Vesk\nTotal: 1,180.00\n' >"$work/inbox/b-invoice.txt"
printf 'Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\nStatement date: 28/02/2026\nClosing balance 1,250.00\n' >"$work/inbox/c-statement.txt"
printf 'ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2025-0042\nInvoice Date: 03/06/2025\nBill To: Jonah Vesk\nTotal: 236.00\n' >"$work/inbox/d-invoice.txt"
printf 'Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\nStatement date: 31/01/2025\nClosing balance 1,000.00\n' >"$work/inbox/e-statement.txt"
printf 'shopping list: eggs, milk\n' >"$work/inbox/f-note.txt"
printf 'a poem about the sea\n' >"$work/inbox/g-poem.txt"
# A name lint reports, for a group to open.
printf 'a note\n' >"$work/vault/Financial/Bad Name.txt"

autostart="$XDG_CONFIG_HOME/autostart/tavro.desktop"
documents=()
case "$road" in
  review)
    documents=("$work"/inbox/*.txt)
    steps=("wait:Approve*" "wait:2 of 2 fileable selected" "act:Toggle:*b-invoice.txt*" "wait:1 of 2 fileable selected"
      "act:Toggle:*b-invoice.txt*" "wait:2 of 2 fileable selected"
      "stops:Tavro*" "focus:Proposals" "focused:*" "tabto:Correct destination…:4"
      "pause:1" "press:Triage" "pause:1" "press:Review" "press:Approve*"
      "wait:Review more documents" "press:Triage" "pause:1" "press:Review" "press:Review more documents" "pause:1")
    ;;
  triage)
    documents=("$work"/inbox/*.txt)
    steps=("wait:Approve*" "press:Triage" "wait:Doctype" "stops:Tavro*" "focus:Files tavro did not file" "focused:*" "tabs:2"
      "focus:Doctype" "focused:Doctype" "key:Down" "heard:Doctype" "key:Down" "heard:Doctype" "key:Tab"
      "focused:Owner" "key:space" "kept:Doctype" "act:Toggle:*f-note.txt*" "press:Preview as*"
      "wait:You said these are*" "wait:year *: a guess from the file's modification date*" "key:Escape"
      "nowindow:You said these are*" "pause:1")
    ;;
  lint)
    steps=("press:Lint" "pause:2" "act:Toggle:name-grammar*" "item:Financial/Bad Name.txt*" "act:Toggle:name-grammar*"
      "noitem:Financial/Bad Name.txt*" "stops:Tavro*")
    ;;
  settings)
    steps=("menu:Edit>Settings…" "act:Toggle:Open at login" "file:$autostart" "act:Toggle:Open at login"
      "nofile:$autostart" "role:Settings:frame" "role:Every launch:radio button" "role:Never:radio button"
      "act:Press:Appearance" "role:Dark:radio button" "act:Press:Dark" "checked:Dark" "act:Press:Follow system"
      "checked:Follow system" "stops:Settings" "focus:General" "tabs:12" "key:Escape"
      "nowindow:Settings" "menu:Edit>Settings…" "wait:Open at login" "focus:General" "key:ctrl+w"
      "nowindow:Settings")
    ;;
  vaults)
    steps=("press:Vaults" "pause:2" "press:Review" "pause:1" "press:Vaults" "press:Create a vault…"
      "wait:Choose a folder…" "focused:Choose a folder…" "stops:Create a vault" "press:Cancel" "nowindow:Create a vault"
      "press:Other" "wait:Use this vault" "stops:Tavro*" "focus:*the file" "focused:*the file"
      "tabto:Overview:4" "key:Tab" "focused:People & tags" "role:Overview:page tab" "role:People & tags:page tab"
      "selected:Overview" "role:Sections of this vault's page:page tab list" "key:Right" "focused:Doctypes"
      "selected:Doctypes" "act:Press:Classification" "selected:Classification")
    ;;
  switch)
    steps=("press:Vaults" "pause:1" "press:Other" "wait:Use this vault" "press:Use this vault" "pause:2"
      "press:Review" "pause:1" "press:Triage" "pause:1" "press:Lint" "pause:2")
    ;;
  mistake)
    cp "$work/vault/vault.yaml" "$work/good.yaml"
    sed -i 's/^version: 1$/version: 1\nvesrion: 1/' "$work/vault/vault.yaml"
    steps=("wait:vault.yaml has a mistake at line *" "wait:Open vault.yaml" "stops:Tavro*"
      "press:Show what tavro says" "wait:Hide what tavro says" "press:Vaults" "press:Unavailable"
      "wait:Open vault.yaml" "stops:Tavro*" "rename:$work/good.yaml>$work/vault/vault.yaml"
      "wait:People & tags" "press:Review" "pause:1")
    ;;
  *)
    echo "a11y: no road $road" >&2
    exit 2
    ;;
esac
steps+=("menu:File>Quit")

# Inside a private session bus, from which the AT-SPI bus and its registry
# are started on demand; both end with it.
dbus-run-session -- bash -s "$app" "$python" "$client" "$work" "${#documents[@]}" "${documents[@]}" "${steps[@]}" <<'INNER'
set -uo pipefail
app="$1" python="$2" client="$3" work="$4" count="$5"
shift 5
documents=("${@:1:$count}")
steps=("${@:$((count + 1))}")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$app" --open-window "${documents[@]}" >"$work/app.log" 2>&1 &
pid=$!
rc=0
"$python" "$client" "$pid" "${steps[@]}" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "a11y: the client stopped with $rc" >&2
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  cat "$work/app.log" >&2
  exit 1
fi
# Quit from the menu ends the app on its own.
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "a11y: still running 30 s after Quit" >&2
  kill -KILL "$pid"
  cat "$work/app.log" >&2
  exit 1
fi
code=0
wait "$pid" || code=$?
echo "a11y: the app ended with $code"
[ "$code" -eq 0 ] || { cat "$work/app.log" >&2; exit 1; }
# A reader's questions never reach Qt's tables as ones it cannot answer.
if grep -E "QAccessibleTable|Invalid index|Fix my children" "$work/app.log" >&2; then
  echo "a11y: the app warned while a reader read it" >&2
  exit 1
fi
INNER
