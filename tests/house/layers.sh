#!/usr/bin/env bash
# The house rules of src/ that the compiler cannot see:
#  - each folder includes only its own layer and those below it, from the
#    bottom: util; package and wizard; imaging; model; workflow; ui; app and
#    tool;
#  - src/workflow keeps its families in folders, with at most six files left
#    at its top;
#  - files named MainState*.cpp hold the main state alone;
#  - no source file runs over 800 lines.
# Prints every breach and fails when there is one.
set -uo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../src" && pwd)}"
cd "$src" || exit 2

declare -A layer=([util]=0 [package]=1 [wizard]=1 [imaging]=2 [model]=3 [workflow]=4 [ui]=5 [app]=6 [tool]=6)
max_lines=800
max_workflow_top=6
failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

while IFS= read -r file; do
  top="${file%%/*}"
  own="${layer[$top]:-}"
  if [ -z "$own" ]; then
    fail "$file: folder '$top' has no layer; give it one in tests/house/layers.sh and docs/house.md"
    continue
  fi
  while IFS=: read -r line included; do
    target="${included%%/*}"
    theirs="${layer[$target]:-}"
    [ -z "$theirs" ] && continue # a file beside it or a generated header
    if [ "$theirs" -gt "$own" ]; then
      fail "$file:$line includes \"$included\": $top (layer $own) may not include $target (layer $theirs)"
    fi
  done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$file" | sed -E 's/^([0-9]+):.*"([^"]+)"/\1:\2/')
  lines=$(wc -l <"$file")
  if [ "$lines" -gt "$max_lines" ]; then
    fail "$file: $lines lines (at most $max_lines): split it by what it holds"
  fi
done < <(find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) | sed 's|^\./||' | sort)

top_files=$(find workflow -maxdepth 1 -type f | wc -l)
if [ "$top_files" -gt "$max_workflow_top" ]; then
  fail "src/workflow holds $top_files files at its top (at most $max_workflow_top): put them in the folder of their family"
fi

# The main state's files define members of TMainState and nothing else.
while IFS= read -r file; do
  others=$(grep -nE '^[A-Za-z_][A-Za-z_0-9:<>, *&]*[ *&]T[A-Za-z0-9_]+::~?[A-Za-z_0-9]+\(|^T[A-Za-z0-9_]+::~?T[A-Za-z0-9_]+\(' "$file" |
    grep -vE '(^[0-9]+:|[ *&])TMainState::' || true)
  if [ -n "$others" ]; then
    fail "$file defines members of other classes than TMainState:"$'\n'"$others"
  fi
done < <(find . -type f -name 'MainState*.cpp' | sed 's|^\./||')

if [ "$failures" -gt 0 ]; then
  echo "$failures breach(es) of the house rules" >&2
  exit 1
fi
echo "house rules hold"
