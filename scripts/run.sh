#!/usr/bin/env bash
# Sets up, builds and runs the programs.
#   scripts/run.sh                     the transfer tool on a demo drive C: (build/demo, made on
#                                      the first run and kept): its window when a display is
#                                      there, else a batch transfer of administration Quil+01
#   scripts/run.sh overzetten ARGS...  the transfer tool with ARGS
#   scripts/run.sh vev ARGS...         the engine's command-line tool with ARGS
set -euo pipefail

usage() {
  sed -n '2,7s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  "" | vev | overzetten) ;;
  *) echo "run.sh: unknown program '$1'" >&2; usage >&2; exit 2 ;;
esac

source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
OVERZETTEN="$VEV_BUILD_DIR/app/overzetten"
VEV_TOOL="$VEV_BUILD_DIR/tools/vev"

case "${1:-}" in
  vev) shift; exec "$VEV_TOOL" "$@" ;;
  overzetten) shift; exec "$OVERZETTEN" "$@" ;;
esac

DEMO="$VEV_BUILD_DIR/demo"
if [ ! -d "$DEMO/quil+" ]; then
  "$OVERZETTEN" --make-demo "$DEMO"
  echo
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$OVERZETTEN" --drive-c "$DEMO"
fi
echo "No display: transferring administration 1 (Quil+01) of $DEMO in batch mode."
exec "$OVERZETTEN" --batch 1 --drive-c "$DEMO"
