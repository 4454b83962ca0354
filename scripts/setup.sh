#!/usr/bin/env bash
# Installs the Debian packages that Tesk needs, but only those missing, so a second run needs
# neither the network nor root.
#
#   bash scripts/setup.sh          what building and running Tesk needs (scripts/start.sh)
#   bash scripts/setup.sh --test   that and what the tests need (scripts/test.sh)
set -euo pipefail

# Building and running: the compiler, CMake, SDL 1.2, X11, zlib, libedit, nlohmann's JSON,
# libsndfile and the cc65 tools for the ROMs.
# A library the program links goes here, one package a line.
build_packages=(
  build-essential
  cmake
  pkg-config
  libsdl1.2-dev
  libx11-dev
  zlib1g-dev
  libedit-dev
  nlohmann-json3-dev
  libsndfile1-dev
  cc65
)

# Testing only: GoogleTest, Google Benchmark, clang and its tools, Xvfb and XTest for the
# end-to-end tests, and the tools the install tests check the package, the desktop entry and
# the manual pages with. The clang runtime (sanitizers, libFuzzer) is added below, for the
# version of clang that is installed.
test_packages=(
  libgtest-dev
  libbenchmark-dev
  clang
  clang-format
  clang-tidy
  xvfb
  libxtst-dev
  lintian
  desktop-file-utils
  man-db
  groff-base
  dpkg-dev
  file
)

with_tests=0
for argument in "$@"; do
  case "$argument" in
    --test) with_tests=1 ;;
    *) echo "usage: bash scripts/setup.sh [--test]" >&2; exit 2 ;;
  esac
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
updated=0

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Installs those of the named packages that are missing.
install_missing() {
  local missing=()
  for package in "$@"; do
    installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  if [ "$updated" -eq 0 ]; then
    $sudo apt-get update
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

# The package of clang's runtime libraries for the clang that is installed: libclang-rt-N-dev
# since clang 14, part of libclang-common-N-dev before.
clang_runtime_package() {
  local major
  major=$(clang -dumpversion | cut -d. -f1)
  if [ "$major" -ge 14 ]; then
    echo "libclang-rt-$major-dev"
  else
    echo "libclang-common-$major-dev"
  fi
}

if [ "$with_tests" -eq 1 ]; then
  install_missing "${build_packages[@]}" "${test_packages[@]}"
  install_missing "$(clang_runtime_package)"
else
  install_missing "${build_packages[@]}"
fi
