#!/usr/bin/env bash
# Builds the control centre and runs every test, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLDAN_TESTS=ON >/dev/null
cmake --build build
cd build
ctest --output-on-failure --timeout 300
