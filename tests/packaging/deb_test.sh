#!/usr/bin/env bash
# Packages the built tree with cpack into a Debian package and checks it with
# dpkg-deb: its control fields (name, version, the libraries and tools it
# needs) and that it holds the programs with their manual pages, the desktop
# entry, the systemd user unit of `tavro watch`, the icons, the completions
# (zsh's where Debian's zsh reads packaged ones), the fonts' licences, the
# configuration reference with its example vault.yaml and the copyright file
# Debian requires, in its machine-readable
# form, granting the project's own files under the Apache License 2.0 that
# the source tree's LICENSE holds; then asks apt whether it would install
# here.
# Usage: deb_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail

fail() {
  echo "deb_test: $*" >&2
  exit 1
}

build="$1" version="$2" source="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
debs=("$work"/tavro_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one tavro_*.deb, got: ${debs[*]}"
deb="${debs[0]}"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "tavro_${version}_${arch}.deb" ] || fail "unexpected file name $(basename "$deb")"

info="$(dpkg-deb --info "$deb")"
echo "$info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tavro ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends="$(field Depends)"
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libyaml-cpp libicu libcurl4 \
  libssl3 libzip4 libre2 libtesseract5 liblept5 poppler-utils tesseract-ocr-eng tesseract-ocr-osd; do
  [[ ", $depends" == *", $needed"* ]] || fail "Depends lacks $needed: $depends"
done

contents="$(dpkg-deb --contents "$deb" | awk '{ print $1 " " $NF }')"
has() {
  grep -qxE -- "$1 \./usr/$2" <<<"$contents" || fail "the package lacks /usr/$2 (mode $1)"
}
has '-rwxr-xr-x' bin/tavro
has '-rwxr-xr-x' bin/tavro-nativa
has '-rwxr-xr-x' bin/tavro-app
for program in tavro tavro-nativa tavro-app; do
  has '-rw-r--r--' "share/man/man1/$program.1.gz"
done
has '-rw-r--r--' share/applications/tavro-app.desktop
has '-rw-r--r--' 'lib/systemd/user/tavro-watch@\.service'
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/lib/systemd/user/tavro-watch@.service |
  grep -qxF 'ExecStart=/usr/bin/tavro --vault %f watch' ||
  fail "the package's unit does not run /usr/bin/tavro watch"
for size in 16 22 24 32 48 64 128 256; do
  has '-rw-r--r--' "share/icons/hicolor/${size}x${size}/apps/tavro-app.png"
done
has '-rw-r--r--' share/bash-completion/completions/tavro
has '-rw-r--r--' share/zsh/vendor-completions/_tavro
has '-rw-r--r--' share/fish/vendor_completions.d/tavro.fish
for font in IBMPlexMono InstrumentSans MartianMono; do
  has '-rw-r--r--' "share/doc/tavro/fonts/$font-LICENSE_FONT"
done
has '-rw-r--r--' share/doc/tavro/copyright
has '-rw-r--r--' share/doc/tavro/README.md
# What the vault.yaml of `tavro init` and the README point a household to.
has '-rw-r--r--' share/doc/tavro/docs/configuration.md
has '-rw-r--r--' share/doc/tavro/docs/what-works.md
has '-rw-r--r--' share/doc/tavro/docs/backlog.md
has '-rw-r--r--' share/doc/tavro/docs/doctypes.md
has '-rw-r--r--' share/doc/tavro/docs/json.md
has '-rw-r--r--' share/doc/tavro/examples/vault.yaml
# Everything belongs to root, whoever built the package.
owners="$(dpkg-deb --contents "$deb" | awk '{ print $2 }' | sort -u)"
[ "$owners" = "root/root" ] || fail "owners: $owners"

# apt can install it here: every dependency names a package it knows, in a
# version that a machine set up by scripts/setup has (a simulation; it needs
# no network and changes nothing).
plan="$(apt-get -s -o Debug::NoLocking=1 install "$deb" 2>&1)" || fail "apt-get -s install: $plan"
others="$(grep -E '^Inst ' <<<"$plan" | grep -v '^Inst tavro ' || true)"
[ -z "$others" ] || fail "installing it would also install: $others"

dpkg-deb -x "$deb" "$work/root"
# The copyright file: the format's header, a paragraph for every file, and
# the text of every licence a paragraph names by its short name alone.
copyright="$work/root/usr/share/doc/tavro/copyright"
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright: not in the machine-readable format: $(head -n 1 "$copyright")"
grep -qx 'Upstream-Name: tavro' "$copyright" || fail "copyright: no Upstream-Name: tavro"
grep -qx 'Files: \*' "$copyright" || fail "copyright: no paragraph for Files: *"
problems="$(awk '
  /^$/ { para++; files = 0; next }
  /^Files:/ { files = 1 }
  /^Copyright:/ && files { copyright[para] = 1 }
  /^License:/ { name = $2; cur = para; if (files) { used[name] = 1; licensed[para] = 1 } }
  /^ / && cur == para && name != "" { text[name] = 1 }
  /^[^ ]/ && !/^License:/ { name = "" }
  END {
    for (n in used) if (!(n in text)) print "no text for the licence " n
    for (p = 0; p <= para; p++) if ((p in licensed) && !(p in copyright)) print "a Files paragraph without Copyright"
  }' "$copyright")"
[ -z "$problems" ] || fail "copyright: $problems"
# The project's own files are under Apache-2.0, the bundled fonts under
# their own OFL-1.1; the root LICENSE is that licence's full text.
licence_of() {
  awk -v files="Files: $1" '
    /^$/ { here = 0 }
    $0 == files { here = 1 }
    here && /^License:/ { print $2; exit }' "$copyright"
}
[ "$(licence_of '*')" = Apache-2.0 ] || fail "copyright: Files: * is under '$(licence_of '*')', not Apache-2.0"
[ "$(licence_of 'app/resources/fonts/*')" = OFL-1.1 ] ||
  fail "copyright: the fonts are under '$(licence_of 'app/resources/fonts/*')', not OFL-1.1"
grep -qF '/usr/share/common-licenses/Apache-2.0' "$copyright" || fail "copyright: no pointer to the Apache-2.0 text"
cmp -s "$source/LICENSE" /usr/share/common-licenses/Apache-2.0 ||
  fail "$source/LICENSE is not the Apache License 2.0"

# The packaged entry is the one that validates.
report="$(desktop-file-validate "$work/root/usr/share/applications/tavro-app.desktop" 2>&1)" || fail "$report"
echo "deb_test: $(basename "$deb") holds what an install needs"
