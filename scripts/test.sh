#!/usr/bin/env bash
# Sets up, builds and runs every test. VEV_SANITIZE=1 runs them under ASan and UBSan.
# First every fuzz target runs briefly on its seed corpus when clang is installed
# (scripts/fuzz.sh; VEV_FUZZ_SECONDS=0 leaves it out); the test summary comes last.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
fuzz_status=0
bash "$VEV_ROOT/scripts/fuzz.sh" || fuzz_status=$?
cd "$VEV_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
if [ "$fuzz_status" -ne 0 ]; then
  echo "fuzz: a fuzz target failed (see above)" >&2
  exit "$fuzz_status"
fi
