#!/usr/bin/env bash
# The README's build and install lines, run as a reader would paste them,
# with cmake, cpack, apt-get, sudo, id and nproc faked: the builds take
# their parallel jobs from JOBS (every core by default), and root runs the
# install lines without sudo, which a machine set up as root may not have.
# Usage: readme_test.sh SOURCE_DIR
set -euo pipefail

fail() {
  echo "readme_test: $*" >&2
  exit 1
}

source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/tree/build/release"
: >"$work/tree/build/release/tavro_1.0_amd64.deb"
calls="$work/calls"
for tool in cmake cpack apt-get sudo; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$work/bin/$tool"
done
printf '#!/usr/bin/env bash\necho 7\n' >"$work/bin/nproc"
printf '#!/usr/bin/env bash\n[ "$1" = -u ] && echo "$FAKE_UID"\n' >"$work/bin/id"
chmod +x "$work/bin/"*

# The indented command lines that build, install or package.
grep -E '^    (cmake |sudo=|\$sudo |\(cd build/release)' "$source_dir/README.md" >"$work/lines.sh"
[ "$(grep -c 'cmake --build' "$work/lines.sh")" -ge 2 ] || fail "no cmake --build lines found: $(cat "$work/lines.sh")"

# run UID [JOBS]: the lines in one shell, in the tree, as that user.
run() {
  : >"$calls"
  local uid="$1"
  shift
  (
    cd "$work/tree"
    export PATH="$work/bin:$PATH" FAKE_UID="$uid"
    if [ $# -gt 0 ]; then export JOBS="$1"; else unset JOBS; fi
    bash -e "$work/lines.sh"
  ) >"$work/out" 2>&1 || fail "the README's lines failed as uid $uid: $(cat "$work/out")"
}
expect_call() {
  grep -qxF -- "$1" "$calls" || fail "expected the call '$1'; calls were: $(cat "$calls")"
}

run 0 3
expect_call "cmake --build build/release -j 3 --target tavro tavro-nativa tavro-app"
expect_call "cmake --build build/release -j 3"
expect_call "cmake --install build/release"
expect_call "apt-get install ./build/release/tavro_1.0_amd64.deb"
! grep -q '^sudo ' "$calls" || fail "root ran sudo: $(cat "$calls")"

run 1000
expect_call "cmake --build build/release -j 7"
expect_call "sudo cmake --install build/release"
expect_call "sudo apt-get install ./build/release/tavro_1.0_amd64.deb"
echo "readme_test: the README's build lines honour JOBS and need sudo only when not root"
