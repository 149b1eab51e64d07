#!/usr/bin/env bash
# Installs the Debian packages Vellora needs to build, run and test.
# Safe to run repeatedly: apt-get skips what is already present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config
  # CPU pictures, JPEG, metadata, property lists, JSON
  libopencv-dev libturbojpeg0-dev libjpeg62-turbo-dev libexiv2-dev
  libplist-dev libplist++-dev nlohmann-json3-dev
  # GL ES through EGL (software rasteriser included)
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libepoxy-dev
  # user interface
  libgtk-4-dev libadwaita-1-dev
  # string tables: xgettext makes the translation templates at build time
  gettext
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool imagemagick dbus
  # HTTP and digests for the network clients; node runs the test servers
  # (scripts/install-test-servers.sh installs them, and npm where missing)
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  # mail hand-over to the desktop's mail program
  xdg-utils
  # the camera: GStreamer with video4linux, the camera portal's PipeWire and test sources
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-pipewire
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# A node from elsewhere (with its own npm) serves as well as Debian's.
command -v node >/dev/null 2>&1 || missing+=(nodejs)

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
