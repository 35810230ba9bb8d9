#!/usr/bin/env bash
# The project's C++ and C as .clang-format writes them: clang-format changes
# nothing in any of them. Prints the first differences when it would.
set -uo pipefail
root=$1
cd "$root"
mapfile -t files < <(find src kit kovapc tests -path tests/peers/node_modules -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | sort)
[ ${#files[@]} -gt 0 ] || { echo "no C++ sources found under $root"; exit 1; }
if ! out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
  echo "$out" | head -40
  echo "not formatted: run clang-format -i on the files named above"
  exit 1
fi
echo "${#files[@]} files formatted"
