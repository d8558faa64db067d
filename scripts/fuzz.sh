#!/usr/bin/env bash
# Runs the fuzz targets of the sanitizer build (build-asan, made by scripts/test.sh) for the
# given seconds each (30 by default): all of them, or those named (packets, settings, logs,
# next_remind).
# Each starts from its seeds in fuzz/corpus/<name> and what earlier runs found
# (build-asan/fuzz/corpus-<name>); a failing input is kept as build-asan/fuzz/<name>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(packets settings logs next_remind)

# The program's reading code fails the run on any undefined behaviour and on leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
status=0
for name in "${targets[@]}"; do
    binary=build-asan/fuzz/fuzz_$name
    work=build-asan/fuzz/corpus-$name
    log=build-asan/fuzz/$name.log
    mkdir -p "$work"
    if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-asan/fuzz/$name-" "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
        echo "fuzz_$name: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second' "$log" || echo done), no fault"
    else
        echo "fuzz_$name FAILED (whole output in $log):"
        grep -v -E '^(#[0-9]+|"|INFO:)' "$log" | tail -60
        status=1
    fi
done
exit $status
