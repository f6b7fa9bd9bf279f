#!/usr/bin/env bash
# Sets up, builds and runs every test. VEV_SANITIZE=1 runs them under ASan and UBSan.
# Then every fuzz target runs briefly on its seed corpus when clang is installed
# (scripts/fuzz.sh; VEV_FUZZ_SECONDS=0 leaves it out).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$VEV_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
bash "$VEV_ROOT/scripts/fuzz.sh"
