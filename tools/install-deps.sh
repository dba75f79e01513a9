#!/usr/bin/env bash
# Installs the Debian 12 packages the kit needs to build, test and run.
# Only what is missing is installed; run as root (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # the proxy's browser view (Qt HttpServer's CMake files ask for WebSockets), and the
  # headless browser its test opens the page in
  qt6-httpserver-dev qt6-websockets-dev chromium
  # the SRT relay the proxy's publishing test sends to (nginx-rtmp below serves it too)
  srt-tools
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  libv4l-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth
  # desktop-file-validate, which the installer's tests run over every menu entry it writes
  desktop-file-utils
  clang libclang-rt-14-dev clang-format
  # bench/run and its references
  python3 ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
  # the RTMP server the network-source test publishes the test pattern to, and the proxy's
  # publishing test publishes to
  nginx libnginx-mod-rtmp
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
