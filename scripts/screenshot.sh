#!/usr/bin/env bash
# Runs overzetten under a virtual X server and saves a PNG of its window.
#   scripts/screenshot.sh [OUTPUT.png]   (default: build/overzetten-screenshot.png)
# The window is shown over a demo drive C: of its own (overzetten --make-demo:
# old tables and new database files of two sample administrations), with a
# configuration folder of its own, so neither the user's alias store nor
# ~/.wine is touched.
set -euo pipefail

VEV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VEV_BUILD_DIR:-$VEV_ROOT/build}"
OUTPUT="${1:-$BUILD_DIR/overzetten-screenshot.png}"
PROGRAM="$BUILD_DIR/app/overzetten"

# The virtual X server and the screen grabber, installed when missing.
missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
command -v import >/dev/null || missing+=(imagemagick)
command -v xwininfo >/dev/null || missing+=(x11-utils)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ -x "$PROGRAM" ] || { echo "screenshot.sh: $PROGRAM is not built (run scripts/setup.sh)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/config"
"$PROGRAM" --make-demo "$WORK/drive_c" >/dev/null

# Inside the X server: start the program, wait until its window is up, grab
# it by its id, then end the program by its own process id.
cat > "$WORK/grab.sh" <<'GRAB'
#!/usr/bin/env bash
set -euo pipefail
"$PROGRAM" --drive-c "$WORK/drive_c" &
pid=$!
title='"Overzetten bestanden Quil+ naar Reruvovi"'
window=""
for _ in $(seq 1 100); do
  window="$(xwininfo -root -tree | grep -F "$title" | awk '{print $1}' | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.2
done
if [ -z "$window" ]; then
  kill "$pid"
  echo "screenshot.sh: the window did not appear" >&2
  exit 1
fi
sleep 1  # the start-up steps wait 400 ms before the check; let them finish
timeout 30 import -window "$window" "$OUTPUT"
kill "$pid"
wait "$pid" 2>/dev/null || true
GRAB
chmod +x "$WORK/grab.sh"

if ! PROGRAM="$PROGRAM" WORK="$WORK" OUTPUT="$OUTPUT" XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=xcb \
  timeout 120 xvfb-run -a -e "$WORK/xvfb.log" -s "-screen 0 1024x768x24" "$WORK/grab.sh"; then
  cat "$WORK/xvfb.log" >&2 || true
  exit 1
fi
echo "Saved $OUTPUT"
