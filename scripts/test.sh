#!/usr/bin/env bash
# Builds the control centre and runs every test, headless; then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), the link and engine tests with
# ThreadSanitizer (build-tsan), and each fuzz target for 30 s in the AddressSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLDAN_TESTS=ON >/dev/null
cmake --build build
(cd build && ctest --output-on-failure --timeout 300)

echo "== The suite again with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" \
    -DCMAKE_CXX_COMPILER=clang++ -DKOLDAN_TESTS=ON -DKOLDAN_SANITIZE=ON -DKOLDAN_FUZZ=ON >/dev/null
cmake --build build-asan
# Leaks fail a test too. The umockdev preload is loaded before the sanitizer's runtime, which
# is fine for these tests; a log_path would crash under that preload, so reports go to stderr.
export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0
export UBSAN_OPTIONS=print_stacktrace=1
# The package check is left out: an instrumented build is not what is shipped.
(cd build-asan && ctest --output-on-failure --timeout 600 -E deb_package)

echo "== The link and exchange-engine tests with ThreadSanitizer"
# The engine hands the unit's exchanges to a thread of its own; ThreadSanitizer cannot share
# a build with AddressSanitizer.
KOLDAN_LINK_TESTS=(tst_packet_formats tst_packet_exchange tst_usb_library tst_replug_soak
    tst_window_never_waits)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" \
    -DCMAKE_CXX_COMPILER=clang++ -DKOLDAN_TESTS=ON -DKOLDAN_SANITIZE=thread >/dev/null
cmake --build build-tsan --target "${KOLDAN_LINK_TESTS[@]}"
# Qt and GLib are not built with it: tests/tsan.supp says what is left out and why.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure --timeout 600 \
    -R "^($(IFS='|'; echo "${KOLDAN_LINK_TESTS[*]}"))\$"

echo "== Fuzz targets, 30 s each"
ASAN_OPTIONS=detect_leaks=1 scripts/fuzz.sh 30
