#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test build and runs every test through ctest.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
brix_install_packages
build="$BRIX_ROOT/build/test"
brix_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_SANITIZE=ON

export ALSOFT_DRIVERS=null
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
