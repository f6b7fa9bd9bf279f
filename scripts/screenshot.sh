#!/usr/bin/env bash
# Runs overzetten under a virtual X server and saves a PNG of its window.
#   scripts/screenshot.sh [OUTPUT.png]   (default: build/overzetten-screenshot.png)
# The window is shown over a drive C: of its own holding the test tables of the
# standard administration, with a configuration folder of its own, so neither
# the user's alias store nor ~/.wine is touched.
set -euo pipefail

VEV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VEV_BUILD_DIR:-$VEV_ROOT/build}"
OUTPUT="${1:-$BUILD_DIR/overzetten-screenshot.png}"
PROGRAM="$BUILD_DIR/app/overzetten"

# The virtual X server and the screen grabber, installed when missing.
missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
command -v import >/dev/null || missing+=(imagemagick)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ -x "$PROGRAM" ] || { echo "screenshot.sh: $PROGRAM is not built (run scripts/setup.sh)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/drive_c" "$WORK/config"
cp -r "$VEV_ROOT/tests/fixtures/dbase/quil3" "$WORK/drive_c/quil+"

# Inside the X server: start the program, wait until its window is up, grab
# it by its title, then end the program by its own process id.
cat > "$WORK/grab.sh" <<'GRAB'
#!/usr/bin/env bash
set -euo pipefail
"$PROGRAM" --drive-c "$WORK/drive_c" &
pid=$!
title="Overzetten bestanden Quil+ naar Reruvovi"
for _ in $(seq 1 50); do
  if import -window "$title" "$OUTPUT" 2>/dev/null; then break; fi
  sleep 0.2
done
sleep 1  # the start-up steps wait 400 ms before the check; let it finish
import -window "$title" "$OUTPUT"
kill "$pid"
wait "$pid" 2>/dev/null || true
GRAB
chmod +x "$WORK/grab.sh"

PROGRAM="$PROGRAM" WORK="$WORK" OUTPUT="$OUTPUT" XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/grab.sh"
echo "Saved $OUTPUT"
