#!/usr/bin/env bash
# brix_build on a small project whose sources are globbed, as ours are: the first build shows its progress, a
# second one with nothing to do prints nothing at all (so a second ./run.sh shows only the game), and a build that
# fails says why and fails.
set -uo pipefail
common="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(tiny C)
file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.c)
add_executable(tiny ${sources})
CMAKE
echo 'int main(void) { return 0; }' >"$work/src/main.c"

# shellcheck source=/dev/null
source "$common"
BRIX_ROOT="$work"
BRIX_JOBS=1
failed=0
fail() { echo "FAILED: $*"; failed=1; }

first="$(brix_build "$work/build" 2>&1)" || fail "the first build failed: $first"
[[ "$first" == *"Linking C executable tiny"* ]] || fail "the first build shows no progress: $first"
second="$(brix_build "$work/build" 2>&1)" || fail "the up-to-date build failed: $second"
[ -z "$second" ] || fail "the up-to-date build printed: $second"

echo 'int main(void) { return missing; }' >"$work/src/main.c"
broken="$(brix_build "$work/build" 2>&1)" && fail "a broken build succeeded"
[[ "$broken" == *"missing"* ]] || fail "a broken build does not say why: $broken"
exit "$failed"
