#!/usr/bin/env bash
# Installs what is needed, builds the player, makes a sample recording and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
# The player shows a window: without a display there is nothing to build for.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
  [ "${QT_QPA_PLATFORM:-xcb}" != offscreen ] && [ "${QT_QPA_PLATFORM:-xcb}" != minimal ]; then
  echo "run-sample: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set): start it on a desktop." >&2
  exit 1
fi
scripts/install-deps.sh
scripts/build.sh
BIN=build/bin
if [ ! -x "$BIN/OrvanePlayer" ]; then
  echo "run-sample: the player program was not built (build/bin/OrvanePlayer is missing)." >&2
  exit 1
fi
SAMPLE=build/sample/sample.dav
if [ ! -f "$SAMPLE" ] && [ -x "$BIN/davwrite" ]; then
  mkdir -p build/sample
  ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=704x576:rate=25:duration=60 \
    -c:v libx264 -g 25 -pix_fmt yuv420p build/sample/source.mp4
  "$BIN/davwrite" --start "$(date '+%Y-%m-%d %H:%M:%S')" --channel 1 build/sample/source.mp4 "$SAMPLE"
fi
# The map page's web engine refuses to start its sandbox as root; only then is it turned off.
if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_CHROMIUM_FLAGS:-}" ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
fi
exec "$BIN/OrvanePlayer" "$SAMPLE"
