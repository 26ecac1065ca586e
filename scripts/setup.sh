#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent, non-interactive; run as root
# (or with sudo available).
set -euo pipefail

PACKAGES=(
  # build and tests
  build-essential cmake ninja-build pkg-config git ccache mold
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the sanitizer builds (clang) and the names in their reports
  clang libclang-rt-14-dev llvm
  # still images: the reference decoder and cjpeg used by tests and benchmarks
  libjpeg62-turbo-dev libjpeg-turbo-progs
  # compound files
  libgsf-1-dev
  # zlib (CRC-32 reference in tests)
  zlib1g-dev
  # volume labels and file-system types of drives
  libblkid-dev
  # FFmpeg: demuxing, decoding, scaling, resampling; the ffmpeg program makes test media
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # capture devices of this machine (V4L2 cameras, ALSA inputs)
  libavdevice-dev
  # sound output of the audio renderer
  libasound2-dev
  # the outside encoders: MPEG Layer-3 (LAME) and AMR-NB (opencore)
  libmp3lame-dev libopencore-amrnb-dev
  # the Vorbis decoder plug-in
  libvorbis-dev libogg-dev
  # URL monikers (http, https, ftp)
  libcurl4-openssl-dev
  # SOAP answers of the version checker's web service
  libxml2-dev
  # XML: the Windows Media profile texts and the filters' settings files
  libpugixml-dev
  # the outside video processors (libavfilter) and still-image writer (libpng, libtiff, giflib)
  libavfilter-dev libpng-dev libtiff-dev libgif-dev
  # DVD-Video navigation (the system DVD navigator); dvdauthor makes the tests' DVD folders,
  # genisoimage their disc images
  libdvdnav-dev libdvdread-dev dvdauthor genisoimage
  # the window layer: Qt 6 widgets, the offscreen platform for tests, a default font
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core fonts-dejavu-extra
  # a real X server for the window tests that need one (drag and drop, monitors), and a
  # pointer driver for their drags
  xvfb xauth xdotool
  # the desktop tests: a window manager, and the X tools that set the keyboard (a layout with dead
  # keys, keys for other scripts) and read the window manager's hints
  openbox x11-xkb-utils x11-xserver-utils x11-utils
  # audio CDs: table of contents and raw sectors of drives and CUE/BIN images
  libcdio-dev
  # the VP8 decoder plug-in (libvpx); its AMR-NB decoder uses opencore-amrnb above
  libvpx-dev
  # Matroska test files made as other muxers write them (lacing, no Cues, compression)
  mkvtoolnix
  # the desktop's services: the power service and screen-saver inhibit over D-Bus (sd-bus), the
  # optical drives' events (libudev); a private bus daemon for the tests' stand-in services
  libsystemd-dev libudev-dev dbus-daemon
  # the desktop's opener (xdg-open): the manual, web addresses and folders the program opens
  xdg-utils
)

# The converter's desktop entry for the user running setup (opens files, offered for video DVDs).
# It names the program scripts/run.sh builds; harmless for root in CI and when run again.
bash "$(dirname "$0")/../converter/app/desktop/install-desktop-entry.sh" \
  "$(cd "$(dirname "$0")/.." && pwd)/build/plain/bin/Qevaline Mobile" || true

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
