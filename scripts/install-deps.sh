#!/usr/bin/env bash
# Installs what building and testing markers needs on Debian 12, skipping what
# is already there: the compiler and test libraries, Qt 6 Widgets for the
# window (libmarkers_qt.so, mkrview), a Japanese font for
# ZUL_JAPANESE_MARKER_DISPLAY, and Xvfb for a virtual display. With --fuzz,
# also what the fuzz targets need (clang and its libFuzzer and sanitizer
# runtimes; see fuzz/run.sh).
set -euo pipefail
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-noto-cjk xvfb xauth)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
