#!/usr/bin/env bash
# The systemd user unit of `tavro watch`: the confinement it keeps (systemd's
# own exposure score, and what that score cannot judge of a user's service:
# where it may write, a memory limit above what a batch takes), and the
# command it runs, which hands TAVRO_WATCH_FOLDERS to tavro whole, so drop
# folders of any name are watched.
# Usage: watch_unit_test.sh SOURCE_DIR TAVRO
set -euo pipefail

fail() {
  echo "watch_unit_test: $*" >&2
  exit 1
}

source="$1" tavro="$2"
work="$(mktemp -d)"
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
unit="$work/tavro-watch@.service"
sed "s|@TAVRO_WATCH_PROGRAM@|$tavro|" "$source/packaging/tavro-watch@.service.in" >"$unit"

# Exposure as systemd-analyze rates it, in tenths: 2.0 at most ("OK").
report="$(systemd-analyze security --offline=true "$unit" 2>&1)" || fail "systemd-analyze security: $report"
systemd-analyze security --offline=true --threshold=20 "$unit" >/dev/null 2>&1 ||
  fail "exposure above 2.0: $(tail -n 1 <<<"$report")"

# A read-only system, with the home folder (the vault, drop folders and state
# folder) writable.
grep -qxF "ProtectSystem=strict" "$unit" || fail "the system is not read-only"
grep -Eq '^ReadWritePaths=(.* )?%h( |$)' "$unit" || fail "the home folder is not writable"
# A batch's OCR helpers take 1 GiB together; tavro's own share comes on top.
max="$(sed -n 's/^MemoryMax=\([0-9]*\)G$/\1/p' "$unit")"
[ -n "$max" ] && [ "$max" -ge 2 ] || fail "no memory limit of 2G or more: $(grep '^MemoryMax' "$unit" || echo none)"

# The command as the service runs it for a vault (%f), with drop folders
# whose names hold a blank and a quote named in TAVRO_WATCH_FOLDERS: both are
# watched.
vault="$work/vault"
mkdir -p "$vault" "$work/My inbox" "$work/it's here" "$work/home"
printf 'version: 1\nvault_root: .\nclassify:\n  engine: rules\n' >"$vault/vault.yaml"
command="$(sed -n 's/^ExecStart=//p' "$unit")"
read -r -a argv <<<"${command//%f/$vault}"
HOME="$work/home" XDG_STATE_HOME="$work/home/state" XDG_CONFIG_HOME="$work/home/config" \
  TAVRO_CONFIG_DIR="$work/home/config/tavro" \
  TAVRO_WATCH_FOLDERS="'$work/My inbox' \"$work/it's here\"" "${argv[@]}" --json >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 600); do
  grep -q '^}' "$work/out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
want="$(printf '  "watching": [\n    "%s",\n    "%s"\n  ]' "$work/My inbox" "$work/it's here")"
grep -qzF "$want" "$work/out" || fail "the service does not watch both folders: $(cat "$work/out" "$work/err")"
kill -TERM "$pid"
wait "$pid" || fail "the watch did not end cleanly on SIGTERM: $(cat "$work/err")"
pid=""
