#!/usr/bin/env bash
# Takes the result screen's golden picture again (tests/fixtures/result/two-stars-and-a-reward.png) when its
# fixtures change. Look at the new picture before committing it.
# Usage: scripts/retake-result-golden.sh [BUILD_FOLDER]   (default build/test)
set -euo pipefail
source "$(dirname "$0")/common.sh"
build="${1:-$BRIX_ROOT/build/test}"
cmake --build "$build" -j "$BRIX_JOBS" --target test_game_screens_result
dump="$(mktemp -d)"
trap 'rm -rf "$dump"' EXIT
# The comparison with the old picture may fail: only the dump is wanted.
BRIX_DUMP_DIR="$dump" ALSOFT_DRIVERS=null "$build/tests/game/screens/result/test_game_screens_result" \
    --gtest_filter='ResultGoldenTest.*' >/dev/null || true
cp "$dump/result-two-stars-and-a-reward.png" "$BRIX_ROOT/tests/fixtures/result/two-stars-and-a-reward.png"
echo "Taken again: tests/fixtures/result/two-stars-and-a-reward.png; review it by eye before committing."
