#!/usr/bin/env bash
# Runs one test with private XDG folders, headless, inside its own D-Bus session bus.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export HOME="$scratch/home"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME"
export QT_QPA_PLATFORM=offscreen
# No test reaches the real system bus: a shutdown request there could power the machine off.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$scratch/no-system-bus"
# Alarm sounds go to ALSA's null device: tests make no noise on a desktop.
printf 'pcm.!default { type null }\n' >"$scratch/asound.conf"
export ALSA_CONFIG_PATH="$scratch/asound.conf" CANBERRA_DRIVER=alsa
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- "$@"
