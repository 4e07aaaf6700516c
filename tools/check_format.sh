#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what clang-format makes of it.
# Run with --fix to format the files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# Fifty files to a clang-format, as many at once as there are cores: one process per file made
# this check a minute long on a small machine. A file that is not formatted is named in the
# first line of each of its findings ("<file>:<line>:<column>: error: ..."); a file clang-format
# cannot read at all fails the check too.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 50 -P "$(nproc)" clang-format --dry-run -Werror 2>"$report" >/dev/null || status=$?
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' "$report" | sort -u)
if [ "${#bad[@]}" -ne 0 ]; then
  printf 'Not formatted (run tools/check_format.sh --fix):\n' >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  cat "$report" >&2
  exit 1
fi
