#!/usr/bin/env bash
# Installs what is missing, builds the Release game and starts it; arguments go to the game.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
brix_install_packages
brix_build "$BRIX_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DBRIX_TESTS=OFF -DBRIX_BENCH=OFF
exec "$BRIX_ROOT/build/release/brix" "$@"
