#!/usr/bin/env bash
# Installs what is missing, builds the Release game and starts it; arguments go to the game.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
brix_install_packages
brix_build "$BRIX_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DBRIX_TESTS=OFF -DBRIX_BENCH=OFF
game="$BRIX_ROOT/build/release/brix"

# Links of the game's own scheme (brix://, the sponsor's bonus page) open with this build: a desktop entry in the
# user's own applications folder names it as their handler. Without a desktop it is one small file nothing reads;
# it is written quietly, only when it changes, and never over a handler the user chose.
link_entry() {
    local apps="${XDG_DATA_HOME:-${HOME:-}/.local/share}/applications"
    local entry="$apps/brix-links.desktop"
    [[ -n "${HOME:-}" && "$game" != *[\"\`\$\\%\ ]* ]] || return 0
    local want
    want=$(printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=Brix" "Exec=$game %u" "NoDisplay=true" \
        "Terminal=false" "MimeType=x-scheme-handler/brix;")
    [[ "$(cat "$entry" 2>/dev/null)" == "$want" ]] && return 0
    mkdir -p "$apps" && printf '%s\n' "$want" >"$entry" || return 0
    if command -v update-desktop-database >/dev/null; then
        update-desktop-database -q "$apps" >/dev/null 2>&1 || true
    fi
    if command -v xdg-mime >/dev/null && [[ -z "$(xdg-mime query default x-scheme-handler/brix 2>/dev/null)" ]]; then
        xdg-mime default brix-links.desktop x-scheme-handler/brix >/dev/null 2>&1 || true
    fi
}
link_entry || true

exec "$game" "$@"
