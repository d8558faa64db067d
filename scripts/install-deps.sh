#!/usr/bin/env bash
# Installs the Debian packages the control centre needs to build and run;
# with --tests also what the test suite needs. Does nothing when all are present.
set -euo pipefail

packages=(cmake g++ ninja-build pkg-config python3 qt6-base-dev libgl-dev libusb-1.0-0-dev libcanberra-dev xdg-utils)
# The history: its SQLite file and its graphs.
packages+=(libsqlite3-dev libqcustomplot-dev)
# The Debian package (cpack -G DEB): library dependencies found by dpkg-shlibdeps.
packages+=(dpkg-dev file)
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(umockdev libumockdev-dev xvfb xauth dbus trayer xdotool openbox x11-utils imagemagick
               msmtp python3-aiosmtpd python3-dbusmock sound-theme-freedesktop pulseaudio libcanberra-pulse
               clang libclang-rt-14-dev llvm)
    # Checks of the Debian package (scripts/check-package.sh).
    packages+=(lintian appstream desktop-file-utils man-db)
    # promtool checks the status command's Prometheus output.
    packages+=(prometheus)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
