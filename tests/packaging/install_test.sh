#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for a
# user, and checks what landed there: the programs and their manual pages,
# the completion scripts the program prints in the folders each shell reads,
# the systemd user unit of `tavro watch` (systemd-analyze verify), the
# desktop entry (desktop-file-validate), the icons, the fonts' licences.
# Then starts the installed app on a virtual display with a private home,
# TAVRO_BIN unset and the prefix off PATH: its window's class must be the
# entry's StartupWMClass, and the tavro it runs must be the one beside it,
# which no other step of the search reaches from there.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

fail() {
  echo "install_test: $*" >&2
  exit 1
}

build="$1" source="$2"
. "$source/tests/support/private_display.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
P="$work/prefix"
cmake --install "$build" --prefix "$P" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "cmake --install failed"
}

for program in tavro tavro-nativa tavro-app; do
  [ -x "$P/bin/$program" ] || fail "no executable $P/bin/$program"
done

# A manual page for each program, where man looks in the prefix: it renders
# without a warning, and it says what the program's own help says (each
# command of tavro with every one of its flags).
for program in tavro tavro-nativa tavro-app; do
  page="$P/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "no manual page $page"
  [ "$(man -M "$P/share/man" -w "$program")" = "$page" ] || fail "man -M $P/share/man does not find $program"
  warnings="$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)" || fail "$page does not render: $warnings"
  [ -z "$warnings" ] || fail "$page: $warnings"
done
rendered() { zcat "$P/share/man/man1/$1.1.gz" | groff -man -Tascii -P-cbou 2>/dev/null; }
flagsOf() { "$@" --help | grep -oE '^ +(-[a-z], )?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+'; }
page="$(rendered tavro)"
commands="$("$P/bin/tavro" --help | sed -n '/^Available Commands:/,/^$/p' | awk '/^  / && $1 != "help" { print $1 }')"
[ -n "$commands" ] || fail "tavro --help lists no commands"
for command in $commands; do
  grep -qE "^ +tavro $command\b" <<<"$page" || fail "the manual page of tavro has no section for $command"
  for flag in $(flagsOf "$P/bin/tavro" "$command"); do
    grep -qF -- "$flag" <<<"$page" || fail "the manual page of tavro lacks $command's $flag"
  done
done
grep -qF "tavro model pull" <<<"$page" || fail "the manual page of tavro has no section for model pull"
for program in tavro-nativa tavro-app; do
  page="$(rendered "$program")"
  for flag in $(flagsOf "$P/bin/$program"); do
    grep -qF -- "$flag" <<<"$page" || fail "the manual page of $program lacks $flag"
  done
done

# Completions: the program's own scripts, where bash-completion, zsh (for any
# prefix but /usr) and fish look for them.
while read -r shell file; do
  [ -f "$P/$file" ] || fail "no $shell completion at $P/$file"
  "$P/bin/tavro" completion "$shell" | cmp -s - "$P/$file" || fail "$P/$file differs from tavro completion $shell"
done <<'LIST'
bash share/bash-completion/completions/tavro
zsh share/zsh/site-functions/_tavro
fish share/fish/vendor_completions.d/tavro.fish
LIST

# The systemd user unit of `tavro watch`, one instance per vault: where the
# user's systemd looks for units in the prefix, running the tavro installed
# beside it. systemd-analyze checks it where it is installed (a template is
# checked as an instance of it, the program it runs included); else its
# lines are read.
unit="$P/lib/systemd/user/tavro-watch@.service"
[ -f "$unit" ] || fail "no systemd user unit at $unit"
grep -qxF "ExecStart=$P/bin/tavro --vault %f watch" "$unit" ||
  fail "the unit does not run $P/bin/tavro watch for the vault its instance names: $(grep '^ExecStart' "$unit")"
for line in "[Service]" "[Install]" "WantedBy=default.target" "Restart=on-failure"; do
  grep -qxF "$line" "$unit" || fail "the unit lacks \"$line\""
done
if command -v systemd-analyze >/dev/null; then
  report="$(MANPATH="$P/share/man" systemd-analyze verify "$unit" 2>&1)" || fail "systemd-analyze verify: $report"
  [ -z "$report" ] || fail "systemd-analyze verify: $report"
fi

# The desktop entry.
entry="$P/share/applications/tavro-app.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
for line in "Name=Tavro" "Exec=tavro-app %U" "Icon=tavro-app" "Categories=Office;"; do
  grep -qxF "$line" "$entry" || fail "the entry lacks \"$line\""
done
wmclass="$(sed -n 's/^StartupWMClass=//p' "$entry")"

# The icon the entry names, a PNG of each size in the hicolor theme.
for size in 16 22 24 32 48 64 128 256; do
  icon="$P/share/icons/hicolor/${size}x${size}/apps/tavro-app.png"
  [ -f "$icon" ] || fail "no icon $icon"
  got="$("${TAVRO_PYTHON:-python3}" -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "not a PNG"
print("%dx%d" % struct.unpack(">II", head[16:24]))' "$icon")" || fail "$icon is not a PNG"
  [ "$got" = "${size}x${size}" ] || fail "$icon is $got"
done

# The licences of the fonts compiled into the app.
count=0
for licence in "$source"/app/resources/fonts/*-LICENSE_FONT; do
  cmp -s "$licence" "$P/share/doc/tavro/fonts/$(basename "$licence")" || fail "missing or different: $(basename "$licence")"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "no font licences in the source tree"

# The README the app's "Tavro Help" opens when the build names no help page.
cmp -s "$source/README.md" "$P/share/doc/tavro/README.md" || fail "missing or different: share/doc/tavro/README.md"
for doc in docs/configuration.md docs/what-works.md docs/backlog.md docs/doctypes.md docs/json.md \
  docs/two-computers.md examples/vault.yaml; do
  cmp -s "$source/$doc" "$P/share/doc/tavro/$doc" || fail "missing or different: share/doc/tavro/$doc"
done

# The installed app on a virtual display, in a private home with no session
# bus (so no portal), no TAVRO_BIN, and a PATH that does not hold the prefix.
XVFB_PID=""
trap 'if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
start_private_display "$work" || fail "Xvfb did not start"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TAVRO_CONFIG_DIR="$work/home/.config/tavro"
export XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
export PATH="/usr/local/bin:/usr/bin:/bin"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset TAVRO_BIN TAVRO_COLOR_SCHEME QT_QPA_PLATFORM
# LeakSanitizer cannot run under a tracer; a sanitized build would report that
# as a failure at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# strace records every program the app starts and how each ended.
log="$work/strace.log"
strace -f -q -s 4096 -e trace=execve -o "$log" "$P/bin/tavro-app" &
tracer=$!
window=""
for _ in $(seq 300); do
  window="$(xwininfo -root -tree 2>/dev/null | grep '"Tavro":' || true)"
  [ -n "$window" ] && break
  kill -0 "$tracer" 2>/dev/null || break
  sleep 0.1
done
app="$(awk 'NR == 1 { print $1 }' "$log")"
[ -n "$window" ] || {
  kill -KILL "$app" 2>/dev/null || true
  fail "no window \"Tavro\" within 30 s"
}
echo "window: $window"

# The version run that the window's start-up makes: found, started, ended.
child=""
for _ in $(seq 300); do
  child="$(grep -F "execve(\"$P/bin/tavro\", [\"$P/bin/tavro\", \"--version\"]" "$log" | awk '{ print $1; exit }' || true)"
  [ -n "$child" ] && grep -qE "^$child +\+\+\+ exited" "$log" && break
  sleep 0.1
done
kill -TERM "$app"
wait "$tracer" || true
[ -n "$child" ] || fail "the app did not run $P/bin/tavro"
grep -qE "^$child +\+\+\+ exited with 0 \+\+\+" "$log" || {
  grep -E "^($app|$child) " "$log" | grep -v ENOENT >&2
  fail "$P/bin/tavro did not end with 0"
}
echo "install_test: $P/bin/tavro-app ran $P/bin/tavro beside it"

# The window's class ("instance" "class") is what the entry names.
class="$(sed -E 's/.*"Tavro": \("[^"]*" "([^"]*)"\).*/\1/' <<<"$window")"
[ "$class" = "$wmclass" ] || fail "the window's class is \"$class\", the entry's StartupWMClass \"$wmclass\""
