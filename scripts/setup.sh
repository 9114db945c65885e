#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Runs as root on a fresh Debian 12 machine; does nothing when all are there.
set -euo pipefail
PKGS=(cmake ninja-build g++ clang clang-format clang-tidy python3 libclang-rt-14-dev libgtest-dev libgmock-dev
      libcpp-httplib-dev nlohmann-json3-dev chromium chromium-driver python3-selenium
      libbenchmark-dev libicu-dev qt6-base-dev xvfb xauth imagemagick xdotool
      pkg-config dpkg-dev fakeroot file lintian groff-base man-db desktop-file-utils)
# MORVANE_SLURM=1 adds a single-node Slurm's packages for tests/slurm_test.sh;
# scripts/test.sh sets it when it runs as root (the test needs root: without
# it, or without the packages, the test is skipped).
if [ "${MORVANE_SLURM:-0}" = 1 ]; then
  PKGS+=(slurm-wlm munge)
fi
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
