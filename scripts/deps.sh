#!/usr/bin/env bash
# Makes sure the Debian packages that the build (or the tests) need are installed: installs
# the missing ones when run as root, and otherwise prints the one command that installs them.
set -euo pipefail

build_packages=(cmake make g++ pkg-config libncurses-dev libpng-dev zlib1g-dev libcups2-dev console-setup-linux
  libcairo2-dev libfontconfig-dev libfreetype-dev fonts-urw-base35 fonts-dejavu-core)
test_packages=(libgtest-dev libgmock-dev tmux cups-daemon cups-client faketime poppler-utils fonts-liberation
  cups-ipp-utils dbus-daemon)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
