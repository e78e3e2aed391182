#!/usr/bin/env bash
# Refuses an include against the order of the layers. Each folder under src/
# belongs to one layer; a source may include its own layer and those below,
# never one above:
#
#   0 platform, vst  <  1 engine  <  2 params, programs, midi, sequencer
#   <  3 gui  <  4 instrument  <  5 hostlib  <  apps/ (every layer)
#
# The folders of one layer may include each other. A folder under src/ that is
# not in the table is refused too, so that a new subsystem is placed in the
# order on purpose (add it to the table here and to KIVO_LAYERS in
# CMakeLists.txt). Prints one line per fault and exits with 1 when there is
# one.
#   tools/check-includes.sh [source-root]   (default: the repository)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

declare -A rank=(
  [platform]=0 [vst]=0
  [engine]=1
  [params]=2 [programs]=2 [midi]=2 [sequencer]=2
  [gui]=3
  [instrument]=4
  [hostlib]=5
)
apps_rank=6

faults=0
fault() {
  echo "$1" >&2
  faults=$((faults + 1))
}

# check DIR RANK: every quoted include "folder/..." of the sources under DIR
# whose folder is a layer must be of RANK or below.
check() {
  local dir=$1 own=$2 file n line folder
  while IFS=: read -r file n line; do
    [[ $line =~ include[[:space:]]*\"([A-Za-z0-9_]+)/ ]] || continue
    folder=${BASH_REMATCH[1]}
    [[ -v rank[$folder] ]] || continue
    if ((rank[$folder] > own)); then
      fault "${file#"$root"/}:$n: includes ${folder}/ (layer ${rank[$folder]}) from layer $own"
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' "$dir" || true)
}

[ -d "$root/src" ] || { echo "check-includes: no src/ folder in $root" >&2; exit 2; }
for dir in "$root"/src/*/; do
  folder=$(basename "$dir")
  if [[ ! -v rank[$folder] ]]; then
    fault "src/$folder: a folder outside the layer order (add it to tools/check-includes.sh and CMakeLists.txt)"
    continue
  fi
  check "$dir" "${rank[$folder]}"
done
if [ -d "$root/apps" ]; then
  check "$root/apps" "$apps_rank"
fi

if ((faults > 0)); then
  echo "check-includes: $faults include(s) against the layer order" >&2
  exit 1
fi
echo "check-includes: every include follows the layer order"
