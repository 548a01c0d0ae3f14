#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need that this
# Debian machine does not have yet.  Running it again changes nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libfftw3-dev
  libopenblas-dev liblapack-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  pybind11-dev python3-dev python3-numpy python3-scipy python3-pytest
  python3-setuptools python3-wheel python3-pip python3-venv python3-matplotlib
  librsvg2-bin
  gfortran
  libarpack2-dev
  libopenmpi-dev openmpi-bin
  clang
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: everything is installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
