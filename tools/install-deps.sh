#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package that building and testing Movrel needs.
# Idempotent and quiet when everything is already there; run as root.
set -eu
packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-webengine-dev libsodium-dev libcurl4-openssl-dev zlib1g-dev libdeflate-dev libminizip-dev libzip-dev
    libjemalloc-dev
    googletest libgtest-dev
    python3 nginx-light unzip zip
    desktop-file-utils shared-mime-info
    chromium openssl
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
