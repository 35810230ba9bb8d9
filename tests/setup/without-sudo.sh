#!/usr/bin/env bash
# scripts/setup as an ordinary user that lacks a package: without sudo it
# names the packages and the command to run as root, and fails; with sudo it
# asks sudo to install them. It runs as root here, so the user's id and the
# missing package come through KOVA_SETUP_UID and KOVA_SETUP_EXTRA.
# Usage: without-sudo.sh SOURCE_DIR
set -uo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A PATH with what setup needs up to the installing, and no sudo.
mkdir "$tmp/bin"
for t in dirname id dpkg-query grep env cat; do ln -s "$(command -v "$t")" "$tmp/bin/$t"; done
bash=$(command -v bash)
absent=kova-test-absent-package

PATH=$tmp/bin KOVA_SETUP_UID=1000 KOVA_SETUP_EXTRA=$absent "$bash" "$src/scripts/setup" >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -ne 0 ] || fail "setup without sudo ended with status 0"
[ "$status" -ne 127 ] || fail "setup without sudo ended with 127 (a command not found)"
grep -q "missing: .*$absent" "$tmp/err" || fail "the missing package is not named"
grep -q "as root, run:" "$tmp/err" || fail "no command to run as root"
grep -q "apt-get install -y --no-install-recommends .*$absent" "$tmp/err" || fail "the command does not install it"
grep -q "command not found" "$tmp/err" && fail "a command was not found"

# With a sudo on the PATH, setup asks it.
cat >"$tmp/bin/sudo" <<EOS
#!$bash
echo "\$*" >>"$tmp/sudo-calls"
exit 1
EOS
chmod +x "$tmp/bin/sudo"
PATH=$tmp/bin KOVA_SETUP_UID=1000 KOVA_SETUP_EXTRA=$absent "$bash" "$src/scripts/setup" >/dev/null 2>&1
grep -q "apt-get update" "$tmp/sudo-calls" 2>/dev/null || fail "setup with sudo did not ask sudo to run apt-get"

if [ "$failures" -gt 0 ]; then
  echo "--- stderr of setup without sudo:"
  cat "$tmp/err"
  exit 1
fi
echo "setup without sudo: status $status, names the packages and the command"
