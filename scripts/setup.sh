#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tesk need, but only those missing,
# so a second run needs neither the network nor root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl1.2-dev libsndfile1-dev
  libgtest-dev libbenchmark-dev
  cc65
  clang libclang-rt-14-dev clang-format clang-tidy
  xvfb libx11-dev libxtst-dev
  desktop-file-utils man-db groff-base dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
