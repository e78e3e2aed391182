#!/usr/bin/env bash
# Installs the Debian packages that building and testing KIVO needs.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libsndfile1-dev libgtest-dev libbenchmark-dev
  libpng-dev libx11-dev libfreetype-dev fonts-dejavu-core xvfb
  libjack-jackd2-dev libasound2-dev jackd2 libxtst-dev groff poppler-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
