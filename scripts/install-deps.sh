#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  # Qt 5
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools libqt5svg5-dev qtwebengine5-dev
  # the title bar asks the X server whether the mouse button is still down
  libxcb1-dev
  # playback layer
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  libasound2-dev libyuv-dev
  # services, key management
  libssl-dev zlib1g-dev libdeflate-dev libtinyxml-dev libjsoncpp-dev libboost-regex-dev openssl
  python3-pykmip python3
  # the map page's map library, copied beside the program by the build
  libjs-leaflet
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xfonts-base fonts-dejavu-core imagemagick
  # a desktop's window manager for the window-stacking test, and what the test
  # reads the stacking and clicks with
  openbox x11-utils xdotool libx11-dev
  # a German LC_NUMERIC for the number-format tests
  locales
  # a GLib desktop's reading of the file-association entry (gio launch)
  libglib2.0-bin
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
else
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The German locale the tests switch LC_NUMERIC to; generated once.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "install-deps: generating de_DE.UTF-8"
  $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi
