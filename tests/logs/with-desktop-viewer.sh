#!/usr/bin/env bash
# Runs a test on a real X server with a stand-in for the desktop's viewer first on PATH: it
# takes 2 s to "start", then writes what it was asked to open to $KOLDAN_VIEWER_RECORD.
set -euo pipefail
scratch=$(mktemp -d)
cleanup() {
    [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

mkdir "$scratch/bin"
cat >"$scratch/bin/xdg-open" <<'VIEWER'
#!/bin/sh
sleep 2
printf '%s' "$1" >"$KOLDAN_VIEWER_RECORD.part" && mv "$KOLDAN_VIEWER_RECORD.part" "$KOLDAN_VIEWER_RECORD"
VIEWER
chmod +x "$scratch/bin/xdg-open"
export PATH="$scratch/bin:$PATH" KOLDAN_VIEWER_RECORD="$scratch/opened"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [[ -s "$scratch/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")" QT_QPA_PLATFORM=xcb
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
"$@"
