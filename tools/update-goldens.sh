#!/usr/bin/env bash
# Rewrites the golden images of the editor's drawing tests from the current
# drawing code. Look at the changed PNGs (git diff --stat, an image viewer)
# before committing them.
#   tools/update-goldens.sh [build-dir]   (default build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
cmake --build "$build" --target kivo_tests
KIVO_UPDATE_GOLDENS=1 "$build/kivo_tests" --gtest_filter='*Golden*'
git status --short tests/gui/draw/golden
