#!/usr/bin/env bash
# End to end on a real X server: the window opens, its icon docks in an XEmbed tray
# (trayer), minimising sends it to the tray, a double click on the icon brings it back,
# a right click opens the menu, and SIGTERM ends the program with code 0.
set -euo pipefail
program=$1
title="Koldan Control Centre 1.24"

scratch=$(mktemp -d)
cleanup() {
    [[ -n "${app:-}" ]] && kill -9 "$app" 2>/dev/null || true
    [[ -n "${tray:-}" ]] && kill "$tray" 2>/dev/null || true
    [[ -n "${wm:-}" ]] && kill "$wm" 2>/dev/null || true
    [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_HOME="$scratch/data" HOME="$scratch"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do [[ -s "$scratch/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"

fail() {
    echo "FAIL: $*"
    for log in "$scratch"/*.log; do echo "--- $(basename "$log")"; cat "$log"; done
    exit 1
}
main_window() { # the largest of the program's windows with the title
    for w in $(xdotool search --pid "$app" --name "^$title\$" 2>/dev/null); do
        echo "$(xwininfo -id "$w" | awk '/Width:/ { print $2 }') $w"
    done | sort -n | awk '$1 > 100 { w = $2 } END { print w }'
}
visible() { [[ -n "$win" ]] && xwininfo -id "$win" 2>/dev/null | grep -q IsViewable && echo "$win"; }
win=
wait_for() { # condition, description
    # Generous: on a loaded machine the X clients start slowly.
    for _ in $(seq 300); do eval "$1" && return 0; sleep 0.1; done
    fail "$2"
}

# The clients start only once the server takes connections.
wait_for 'xdpyinfo >/dev/null 2>&1' "the X server $DISPLAY did not take connections"

# A window manager turns the minimise request into an iconic window, as a desktop does.
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
tray_up() { [[ -n "$(xdotool search --class trayer 2>/dev/null)" ]]; }
# On a loaded machine a client now and then fails to open a display that answers others
# ("cannot open display"): such a client is started again, at most three times.
start_client() { # pid variable, readiness check, log name, command...
    local var=$1 ready=$2 log=$3
    shift 3
    for _ in 1 2 3; do
        "$@" 2>>"$scratch/$log.log" &
        printf -v "$var" '%s' $!
        for _ in $(seq 100); do
            $ready && return 0
            kill -0 "${!var}" 2>/dev/null || break
            sleep 0.1
        done
        $ready && return 0
        kill "${!var}" 2>/dev/null || true
        sleep 0.5
    done
    return 1
}
start_client wm wm_up openbox openbox --sm-disable || fail "the window manager did not start"
start_client tray tray_up tray trayer --edge top --align right --widthtype request --height 32 \
    --SetDockType true --transparent false || fail "the tray did not start"

"$program" --simulate 2>"$scratch/app.log" &
app=$!
wait_for 'win=$(main_window); [[ -n "$(visible)" ]]' "the window was not shown"
echo "ok: window shown"
# Side windows carry their own short titles, without the program's name appended.
wait_for '[[ -n "$(xdotool search --pid "$app" --name "^Simulated unit - front panel\$" 2>/dev/null)" ]]' \
    "the front panel window is missing or its title repeats the program's name"
echo "ok: front panel titled on its own"

# The window can be enlarged: the window manager offers to maximise it.
actions=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
[[ "$actions" == *_NET_WM_ACTION_CLOSE* && "$actions" == *_NET_WM_ACTION_MAXIMIZE* ]] ||
    fail "the window manager does not offer to maximise the window: $actions"
echo "ok: the window can be maximised"

# The front panel stands beside the window, not over its title bar, and on the screen.
beside() {
    local panel X Y WIDTH HEIGHT wx wy ww wh sw sh
    panel=$(xdotool search --all --onlyvisible --pid "$app" --name "^Simulated unit - front panel\$" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$win")"
    wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    read -r sw sh <<<"$(xdotool getdisplaygeometry)"
    ((X >= wx + ww || X + WIDTH <= wx || Y >= wy + wh)) &&
        ((X >= 0 && Y >= 0 && X + WIDTH <= sw && Y + HEIGHT <= sh))
}
wait_for beside "the front panel is not beside the window on the screen"
echo "ok: front panel beside the window"

icon_geometry() { # x y of the docked icon's centre
    # The icon's own window carries the program's name.
    xwininfo -root -tree | awk -v t="\"koldan-control\":" '
        $0 ~ /"panel": \("panel" "trayer"\)/ { inpanel = 1; next }
        inpanel && index($0, t) { split($NF, p, "+"); split($(NF-1), s, "x");
            split(s[2], h, "+"); print p[2] + int(s[1] / 2), p[3] + int(h[1] / 2); exit }'
}
wait_for '[[ -n "$(icon_geometry)" ]]' "the tray icon did not dock in the tray"
read -r ix iy <<<"$(icon_geometry)"
echo "ok: tray icon docked at $ix,$iy"

xdotool windowminimize "$win"
wait_for '[[ -z "$(visible)" ]]' "minimising did not send the window to the tray"
echo "ok: minimised to the tray"

xdotool mousemove "$ix" "$iy" click 1
sleep 0.5
[[ -z "$(visible)" ]] || fail "a single left click restored the window"
xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 80 1
wait_for '[[ -n "$(visible)" ]]' "a double click on the tray icon did not restore the window"
echo "ok: double click restores"

before=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)
xdotool mousemove "$ix" "$iy" click 3
wait_for '[[ $(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l) -gt $before ]]' \
    "a right click did not open the menu"
xdotool key Escape
echo "ok: right click opens the menu"

[[ -n "${KOLDAN_SCREENSHOT:-}" ]] && import -window root "$KOLDAN_SCREENSHOT"

kill -TERM "$app"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "SIGTERM did not end the program"
set +e
wait "$app"
code=$?
set -e
app=
[[ $code -eq 0 ]] || fail "exit code $code after SIGTERM"
echo "ok: SIGTERM runs the shutdown and exits 0"

# Started with the desktop: the icon docks, the window stays hidden until the tray brings it back.
"$program" --simulate --minimized 2>>"$scratch/app.log" &
app=$!
wait_for '[[ -n "$(icon_geometry)" ]]' "--minimized: the tray icon did not dock in the tray"
sleep 1
win=$(main_window)
[[ -z "$(visible)" ]] || fail "--minimized showed the window"
read -r ix iy <<<"$(icon_geometry)"
xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 80 1
wait_for 'win=$(main_window); [[ -n "$(visible)" ]]' "--minimized: the tray did not bring the window"
echo "ok: --minimized starts in the tray"
kill -TERM "$app"
wait "$app" || fail "--minimized: exit code $? after SIGTERM"
app=
echo "1 passed, 0 failed"
