# Shared by ./run.sh and ./test.sh: install what is missing, then configure and build one build folder.
# shellcheck shell=bash

BRIX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Parallel jobs for builds and tests; BRIX_JOBS lowers it when several checkouts build at once.
BRIX_JOBS="${BRIX_JOBS:-$(nproc)}"
# Paths below the checkout hash as relative ones, so several checkouts share one compiler cache.
export CCACHE_BASEDIR="$BRIX_ROOT"

brix_install_packages() {
    local wanted missing=() p
    wanted=$(grep -v -e '^#' -e '^[[:space:]]*$' "$BRIX_ROOT/debian-packages.txt")
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}

# The compilers and the linker on transparent huge pages where the system gives them on request (glibc's malloc
# then asks): where a page fault is dear, as in a virtual machine, that was about a tenth of a compile's time. The
# sanitized programs the build runs allocate through their sanitizer, which ignores it.
brix_build_env=(env "GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1")

# brix_build <build-folder> <cmake options...>: silent when the build is up to date.
brix_build() {
    local dir="$1"; shift
    cmake -S "$BRIX_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
    # Ninja always re-checks the folders that the sources are globbed from (a dry run cannot tell whether that
    # finds anything), and says so even when nothing else is to be done: those two lines are dropped, so an up to
    # date build prints nothing and a second ./run.sh shows only the game. Real work still shows its progress.
    "${brix_build_env[@]}" cmake --build "$dir" -j "$BRIX_JOBS" |
        sed -u -e '/^\[[0-9]*\/[0-9]*\] Re-checking globbed directories\.\.\.$/d' -e '/^ninja: no work to do\.$/d'
    return "${PIPESTATUS[0]}"
}
