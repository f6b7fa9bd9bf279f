#!/usr/bin/env bash
# Sets up, builds and runs every test. VEV_SANITIZE=1 runs them under ASan and UBSan.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$VEV_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
