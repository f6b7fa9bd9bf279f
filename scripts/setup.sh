#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds. Sourced by run.sh and test.sh; usable on its own.
#   VEV_BUILD_DIR   build folder (default: build)
#   VEV_SANITIZE=1  build with AddressSanitizer and UBSan (default folder build-asan)
set -euo pipefail

VEV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VEV_PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  zlib1g-dev libbz2-dev libcrypto++-dev libicu-dev qt6-base-dev
  libgtest-dev libgmock-dev libsqlite3-dev libcli11-dev nlohmann-json3-dev libedit-dev
)

vev_install_missing_packages() {
  local missing=()
  for p in "${VEV_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

vev_configure_and_build() {
  local build_dir="${VEV_BUILD_DIR:-}"
  local extra=()
  if [ "${VEV_SANITIZE:-0}" = "1" ]; then
    build_dir="${build_dir:-$VEV_ROOT/build-asan}"
    extra+=(-DVEV_SANITIZE=ON)
  fi
  build_dir="${build_dir:-$VEV_ROOT/build}"
  cmake -S "$VEV_ROOT" -B "$build_dir" -G Ninja "${extra[@]}" >/dev/null
  cmake --build "$build_dir" -j "$(nproc)"
  VEV_BUILD_DIR="$build_dir"
}

vev_install_missing_packages
vev_configure_and_build
