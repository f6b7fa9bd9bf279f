#!/usr/bin/env bash
# Sets up, builds and runs the program. Arguments go to the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
exec "$VEV_BUILD_DIR/tools/vev" "$@"
