#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (Debian's, with the
# project's .clang-format) would write; `bash scripts/check-format.sh --fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Formatting differs from .clang-format: run bash scripts/check-format.sh --fix" >&2
  exit 1
fi
