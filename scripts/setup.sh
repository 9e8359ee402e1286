#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine.
# Debian packages only; the CUDA toolkit is used when the machine already has it.
set -euo pipefail

PACKAGES=(
  build-essential     # g++, make
  cmake
  pkg-config
  libgtest-dev        # GoogleTest
  libgmock-dev        # its matchers
  liblapack-dev       # LAPACK/BLAS for the host form of the GPU path
  libblas-dev
  libopenblas-dev     # optimised BLAS/LAPACK for the level-space MINQUE
  libopenblas0-serial # a test that the level space keeps to one thread with it
  libwxgtk3.2-dev     # the GUI
  gettext             # msgfmt compiles the GUI's Chinese catalog; the catalog check
  xvfb                # GUI tests in a virtual display
  xauth
  openbox             # GUI tests under a window manager
  fonts-wqy-microhei  # Chinese characters in the GUI's windows
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
