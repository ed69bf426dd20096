#!/usr/bin/env bash
# Makes sure that the Debian packages a step needs are installed. Run as root, it installs the
# missing ones, with one line on the terminal and apt's output in a log file that is named
# only when the installation fails; run as another user, it prints the one command that
# installs them and stops.
# Usage: scripts/deps.sh program|package|web|test
set -euo pipefail

# What the program needs to be built and run (`make run`, `make install`).
program_packages=(
  cmake make g++ pkg-config
  libncurses-dev       # terminfo; ncursesw for the display figures' peer
  libpng-dev zlib1g-dev
  libcups2-dev
  console-setup-linux  # the 8x14 and 8x16 console fonts of the character ROMs
  libcairo2-dev libfontconfig-dev libfreetype-dev  # printed pages as PDF and raster
  fonts-urw-base35 fonts-dejavu-core               # the printer's two fonts
  libsdl2-dev libx11-dev  # the window: SDL2, and Xlib for its connection
)
# What `make web` needs besides: emscripten (with Node.js and Python), the site's serif
# (the monospaced one is among the program's fonts).
web_packages=(emscripten fonts-liberation2)
# What `make package` needs besides: dpkg-shlibdeps, and file for CPack.
package_packages=(dpkg-dev file)
# What the tests need besides (`make test` also tests the package).
test_packages=(
  libgtest-dev libgmock-dev
  tmux
  cups-daemon  # a private cupsd
  faketime     # a fast clock for the title's wait
  poppler-utils fonts-liberation  # PDFs read back; the fallback serif
  fontconfig      # fc-scan: the faces that the package's font Depends hold
  cups-client     # lpadmin and cupsdisable for the private cupsd's queues
  cups cups-filters  # a spooler's filters as at home: a PDF to an IPP printer's raster
  cups-ipp-utils  # ippeveprinter, a real IPP Everywhere printer
  dbus-daemon     # the private system bus that ippeveprinter needs
  libssl-dev      # OpenSSL's TLS server: an ipps:// printer that sends session tickets
  clang libclang-rt-14-dev        # the fuzz targets (libFuzzer)
  xvfb xdotool x11-apps libxtst-dev  # the window on a private X server: keys in, pictures out
  desktop-file-utils  # the desktop entry checked
  lintian             # Debian's checks of the package
  groff-base          # the manual page laid out at 80 columns
  locales             # localedef: a Latin-1 locale of the tests' own
  chromium nlohmann-json3-dev  # the site in a headless browser, over its DevTools protocol
  chromium-sandbox  # its sandbox where user namespaces are not allowed (a chroot, a container)
)

case "${1:-}" in
  program) wanted=("${program_packages[@]}") ;;
  package) wanted=("${program_packages[@]}" "${package_packages[@]}") ;;
  web) wanted=("${program_packages[@]}" "${web_packages[@]}") ;;
  test) wanted=("${program_packages[@]}" "${package_packages[@]}" "${web_packages[@]}"
        "${test_packages[@]}") ;;
  *) echo "usage: $0 program|package|web|test" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "Not a Debian system: make sure that these (or your system's equivalents) are" \
       "installed: ${wanted[*]}" >&2
  exit 0
fi
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for package in "${wanted[@]}"; do
  grep -qx "$package install ok installed" <<<"$installed" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

install=(apt-get install --no-install-recommends "${missing[@]}")
if [[ $(id -u) -ne 0 ]]; then
  sudo=
  command -v sudo >/dev/null && sudo="sudo "
  command="$sudo${install[*]}"
  # Without package lists (a fresh container) apt knows no package yet.
  compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null ||
    command="${sudo}apt-get update && $command"
  echo "Missing Debian packages: ${missing[*]}" >&2
  if [[ -n $sudo ]]; then
    echo "Install them with:" >&2
  else
    echo "Install them as root with:" >&2
  fi
  echo "  $command" >&2
  exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/kestrun-apt.XXXXXX")
echo "Installing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt=(-y -o DPkg::Lock::Timeout=300)
# The package lists may be missing or out of date: then they are fetched and apt tries again.
if ! "${install[@]}" "${apt[@]}" >>"$log" 2>&1 &&
   ! { apt-get update "${apt[@]}" && "${install[@]}" "${apt[@]}"; } >>"$log" 2>&1; then
  echo "Installing the packages failed; apt's output is in $log" >&2
  exit 1
fi
rm -f "$log"
