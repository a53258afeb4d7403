#!/usr/bin/env bash
# Installs what is missing, checks the layers (scripts/check-layers.py) and the waits (scripts/check-waits.py: every
# wait for another thread guarded against the main thread or listed with why), builds the sanitized test build (with
# the fuzz targets) and runs every test through ctest; then the threaded tests once more under ThreadSanitizer, then
# every fuzz target for a while.
# Arguments go to the main ctest run (e.g. -R KaString); with arguments the later stages are skipped.
# At the end (also after a failure) it prints how long each stage took.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

stage_names=()
stage_seconds=()
stage_cpu=()
stage_now=""
stage_start=$SECONDS
stage_cpu_start=0
# CPU seconds (user + system) of every finished child so far: on a busy machine the wall time says little.
# (times runs in this shell: a subshell would count only its own children.)
stage_times="$(mktemp)"
children_cpu() {
    local user sys
    times >"$stage_times"
    { read -r _ _; read -r user sys; } <"$stage_times"
    cpu_now=$(awk -v u="$user" -v s="$sys" 'function sec(t) { split(t, a, "m"); return a[1] * 60 + a[2] }
        BEGIN { printf "%d", sec(u) + sec(s) }')
}
# stage <name>: the running stage ends, the named one starts.
stage() {
    local cpu
    children_cpu
    cpu=$cpu_now
    if [ -n "$stage_now" ]; then
        stage_names+=("$stage_now")
        stage_seconds+=($((SECONDS - stage_start)))
        stage_cpu+=($((cpu - stage_cpu_start)))
    fi
    stage_now="$1"
    stage_start=$SECONDS
    stage_cpu_start=$cpu
}
# m:ss
clock() { printf '%3d:%02d' $(($1 / 60)) $(($1 % 60)); }
stage_report() {
    local status=$? i
    stage ""
    echo "== time per stage (wall, CPU of user + system)"
    for i in "${!stage_names[@]}"; do
        printf '%-34s %s %s\n' "${stage_names[$i]}" "$(clock "${stage_seconds[i]}")" "$(clock "${stage_cpu[i]}")"
    done
    printf '%-34s %s %s\n' "total" "$(clock "$SECONDS")" "$(clock "$stage_cpu_start")"
    return "$status"
}
work=""
trap '[ -z "$work" ] || rm -rf "$work"; stage_report; rm -f "$stage_times"' EXIT

stage "packages"
brix_install_packages

echo "== layers"
stage "layers"
python3 "$BRIX_ROOT/scripts/check-layers.py" "$BRIX_ROOT"
echo "== waits"
python3 "$BRIX_ROOT/scripts/check-waits.py" "$BRIX_ROOT"

export ALSOFT_DRIVERS=null
# intercept_tls_get_addr=0: the sanitizer runtime of this compiler misreads some dynamic TLS blocks of the GL driver,
# which made the leak checker's tracer crash at exit now and then (the test executables set it themselves too).
# malloc_context_size=10: a report's allocation and free stacks keep their ten innermost frames (its own stack stays
# whole); unwinding thirty at every allocation was a tenth of the allocation-heavy tests' time. A test run by hand
# keeps the default thirty, to follow a finding further out.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0:malloc_context_size=10"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
jobs="$BRIX_JOBS"

# The sanitized builds are clang's: it compiles them in about 60 % of GCC's time (the Release build of ./run.sh stays
# GCC's, so the code keeps building with both).
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
build="$BRIX_ROOT/build/test"
stage "sanitized build"
brix_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_SANITIZE=ON "${clang[@]}"
stage "tests"
# A suite's output can be long: a failed entry keeps its start and its end, where gtest names the failed tests (or,
# after a crash, the test that was running).
ctest_show=(--output-on-failure --test-output-truncation middle)
ctest --test-dir "$build" "${ctest_show[@]}" -j "$jobs" "$@"
[ $# -gt 0 ] && exit 0

# The tests, benchmarks and fuzz targets above compiled over clang's precompiled shared headers; GCC's builds have
# none, so a source that uses them without including what it uses breaks there alone. The suspects are found by name
# and compiled once more without them (syntax only): about a minute on two cores, against a GCC build of its own.
echo "== sources that stand without the shared headers"
stage "standalone sources"
python3 "$BRIX_ROOT/scripts/check-standalone-sources.py" "$build" "$jobs"

echo "== threaded tests under ThreadSanitizer"
tsan="$BRIX_ROOT/build/tsan"
stage "ThreadSanitizer build"
# The bundles come from the sanitized build: same sources, and made by instrumented tools they are slow.
cmake -S "$BRIX_ROOT" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_SANITIZE=thread -DBRIX_BENCH=OFF \
    -DBRIX_BUNDLES_FROM="$build" "${clang[@]}" >/dev/null
"${brix_build_env[@]}" cmake --build "$tsan" -j "$jobs" --target brix_threaded_tests
stage "threaded tests"
ctest --test-dir "$tsan" "${ctest_show[@]}" -j "$jobs" -L threaded

# The fuzz targets come from the sanitized build. Each replays its corpus and searches on for six seconds in all, which
# keeps the stage near a minute and a half on two cores; a longer search of one target is BRIX_FUZZ_SECONDS away (or
# a fuzz build of its own: README).
echo "== fuzz targets, ${BRIX_FUZZ_SECONDS:=6} s each"
fuzz="$build"
stage "fuzz targets"
work="$(mktemp -d)"
failed=0
declare -A running=()
# Waits for whichever running target ends first, so that the next one starts at once; a crash prints the end of
# that target's log.
reap_one() {
    local pid="" status=0 name
    wait -n -p pid "${!running[@]}" || status=$?
    name="${running[$pid]}"
    unset "running[$pid]"
    if [ "$status" -ne 0 ]; then
        failed=1
        echo "FUZZ FAILED: $name"
        tail -40 "$work/$name/log.txt"
    fi
}
while read -r name corpus timeout; do
    [ -n "$name" ] || continue
    # A scratch copy: new inputs found by the run never land in the repository's corpus.
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    cp -r "$corpus/." "$work/$name/corpus/"
    # An input slower than the target's timeout fails the stage as a crash does.
    ( cd "$work/$name" && BRIX_HOME="$work/$name" "$fuzz/fuzz/$name" corpus -max_total_time="$BRIX_FUZZ_SECONDS" \
        -timeout="${timeout:-10}" -artifact_prefix="$work/$name/artifacts/" -print_final_stats=0 >log.txt 2>&1 ) &
    running[$!]="$name"
    [ ${#running[@]} -lt "$jobs" ] || reap_one
done < "$fuzz/fuzz-targets.txt"
while [ ${#running[@]} -gt 0 ]; do
    reap_one
done
[ "$failed" -eq 0 ] || { echo "A fuzz target crashed: see the log above"; exit 1; }
echo "All fuzz targets ran clean."
