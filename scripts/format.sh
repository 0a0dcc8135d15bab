#!/usr/bin/env bash
# Formats the tree: clang-format on every tracked C++ file, Prettier on the pages (ui/).
# With --check it changes nothing and fails, naming the files, when one is not formatted.
# A second argument, cpp or ui, limits it to one side.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=write
if [ "${1:-}" = --check ]; then
  mode=check
  shift
fi
side=${1:-all}
case $side in
  all | cpp | ui) ;;
  *) echo "usage: scripts/format.sh [--check] [cpp|ui]" >&2; exit 2 ;;
esac

# Debian 12's clang-format; another version formats a few constructs differently.
clang_format=${KELVODRIM_CLANG_FORMAT:-clang-format-14}

if [ "$side" != ui ]; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.cc')
  if ((${#files[@]} == 0)); then
    echo "format: no tracked C++ files found (is this a git checkout?)" >&2
    exit 1
  fi
  if [ "$mode" = check ]; then
    "$clang_format" --style=file --dry-run --Werror "${files[@]}"
  else
    "$clang_format" --style=file -i "${files[@]}"
  fi
fi

if [ "$side" != cpp ]; then
  if [ "$mode" = check ]; then
    npm run --silent --prefix ui format:check
  else
    npm run --silent --prefix ui format
  fi
fi
