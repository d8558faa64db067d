#!/usr/bin/env bash
# What the control centre costs while it sits on a desktop: the real program against the
# built-in simulated unit on a real X server (Xvfb, an openbox desktop, trayer as the tray
# host, a private D-Bus session). It measures the share of one core, resident memory and
# its growth, wakeups per second (in all and per thread), and the time to the window and to
# the first evaluated status, first with the window shown, then minimised to the tray.
# psensor is measured the same way, side by side: the targets are shares of its figures.
#
#   bench/run.sh [seconds per phase, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
settle=10

scripts/install-deps.sh --tests >/dev/null
# psensor is the yardstick the figures are judged against.
command -v psensor >/dev/null ||
    apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends psensor >/dev/null ||
    echo "psensor could not be installed: the figures have no yardstick" >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target koldan-control >/dev/null
program=$PWD/build/koldan-control

if [[ -z "${KOLDAN_BENCH_INNER:-}" ]]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -m 700 "$scratch/runtime"
    export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" \
        XDG_DATA_HOME="$scratch/data" HOME="$scratch" KOLDAN_BENCH_INNER=1
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    exec dbus-run-session -- "$0" "$@"
fi

now_ms() { echo $(($(date +%s%N) / 1000000)); }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# One line per thread: id, nanoseconds on a processor, voluntary context switches, name.
# Threads come and go (Qt's pool threads end after idling), so two snapshots are compared
# by id.
threads() {
    for task in /proc/"$1"/task/*; do
        local id=${task##*/} ns switches name
        ns=$(awk '{ print $1 }' "$task/schedstat" 2>/dev/null) || continue
        switches=$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "$task/status" 2>/dev/null) || continue
        name=$(tr -c '[:alnum:]_.\n-' _ <"$task/comm" 2>/dev/null) || continue
        echo "$id $ns $switches $name"
    done
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$XDG_RUNTIME_DIR/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [[ -s "$XDG_RUNTIME_DIR/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$XDG_RUNTIME_DIR/display")"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false >/dev/null 2>&1 &
tray=$!
children=("$xvfb" "$wm" "$tray")
trap 'kill "${children[@]}" 2>/dev/null || true' EXIT
sleep 1

# measure PID SECONDS [PER-THREAD FILE] -> "cpu_percent wakeups_per_s rss_start_kb rss_end_kb";
# the file gets one line per thread name: wakeups per second, share of one core.
measure() {
    local pid=$1 span=$2 per_thread=${3:-/dev/null} t0 t1 r0 r1 before after
    before=$(mktemp) after=$(mktemp)
    r0=$(rss_kb "$pid"); threads "$pid" >"$before"; t0=$(now_ms)
    sleep "$span"
    threads "$pid" >"$after"; t1=$(now_ms); r1=$(rss_kb "$pid")
    awk -v ms=$((t1 - t0)) -v r0="$r0" -v r1="$r1" -v per_thread="$per_thread" '
        FNR == NR { ns[$1] = $2; sw[$1] = $3; next }
        {
            dns += $2 - ns[$1]; dsw += $3 - sw[$1]
            tns[$4] += $2 - ns[$1]; tsw[$4] += $3 - sw[$1]
        }
        END {
            printf "%.3f %.2f %d %d\n", 100 * dns / 1e6 / ms, dsw / (ms / 1000), r0, r1
            for (name in tsw)
                printf "%-20s %8.2f %8.3f\n", name, tsw[name] / (ms / 1000),
                    100 * tns[name] / 1e6 / ms > per_thread
        }' "$before" "$after"
    rm -f "$before" "$after"
}

window_of() { # pid title -> the largest visible window of that process with the title
    for w in $(xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null); do
        echo "$(xwininfo -id "$w" | awk '/Width:/ { print $2 }') $w"
    done | sort -n | awk '$1 > 100 { w = $2 } END { print w }'
}

# --- the control centre -----------------------------------------------------------------
log="$XDG_RUNTIME_DIR/koldan.log"
start=$(now_ms)
QT_LOGGING_RULES="koldan.status.debug=true" "$program" --simulate 2>"$log" &
app=$!
children+=("$app")
win=""
for _ in $(seq 200); do
    win=$(window_of "$app" "^Koldan Control Centre 1.24\$")
    [[ -n "$win" ]] && break
    sleep 0.02
done
shown_ms=$(($(now_ms) - start))
for _ in $(seq 500); do grep -q "status evaluated" "$log" && break; sleep 0.02; done
status_ms=$(($(now_ms) - start))

sleep "$settle"
per_shown="$XDG_RUNTIME_DIR/threads-shown" per_tray="$XDG_RUNTIME_DIR/threads-tray"
read -r k_cpu k_wake k_rss0 k_rss1 < <(measure "$app" "$seconds" "$per_shown")
xdotool windowminimize "$win"
sleep 2
read -r t_cpu t_wake t_rss0 t_rss1 < <(measure "$app" "$seconds" "$per_tray")
k_rss_end=$(rss_kb "$app")
kill -TERM "$app"
wait "$app" || true

# --- psensor, where installed ------------------------------------------------------------
p_cpu="" p_wake="" p_rss1=""
if command -v psensor >/dev/null; then
    psensor >/dev/null 2>&1 &
    ps_pid=$!
    children+=("$ps_pid")
    sleep "$settle"
    read -r p_cpu p_wake _ p_rss1 < <(measure "$ps_pid" "$seconds" "$XDG_RUNTIME_DIR/threads-psensor")
    kill "$ps_pid" 2>/dev/null || true
fi

# --- report -------------------------------------------------------------------------------
verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit) ? "pass" : "FAIL" }'; }
growth=$((k_rss_end - k_rss0))
printf '\nKoldan Control Centre, %d s per phase (after %d s to settle)\n' "$seconds" "$settle"
printf '%-44s %12s %12s  %s\n' "measure" "koldan" "psensor" "target"
row() { printf '%-44s %12s %12s  %s\n' "$1" "$2" "${3:--}" "$4"; }
# The targets are shares of psensor's figures measured in the same run: absolute figures
# swing by half on these machines.
against() { # value, psensor's value, share -> "<= share x psensor: pass (0.42x)"
    [[ -n "$2" ]] || { echo "needs psensor"; return; }
    awk -v v="$1" -v p="$2" -v share="$3" 'BEGIN {
        printf "<= %s x psensor: %s (%.2fx)", share, ((v <= share * p) ? "pass" : "FAIL"), ((p > 0) ? v / p : 0) }'
}
row "CPU, window shown (% of one core)" "$k_cpu" "$p_cpu" "$(against "$k_cpu" "$p_cpu" 0.5)"
row "CPU, minimised to the tray (% of one core)" "$t_cpu" "" "$(against "$t_cpu" "$p_cpu" 0.25)"
row "wakeups/s, window shown" "$k_wake" "$p_wake" "$(against "$k_wake" "$p_wake" 1)"
row "wakeups/s, in the tray" "$t_wake" "" "$(against "$t_wake" "$p_wake" 0.5)"
row "resident memory at the end (MB)" "$(awk -v k="$k_rss_end" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$( [[ -n "$p_rss1" ]] && awk -v k="$p_rss1" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(against "$k_rss_end" "$p_rss1" 0.35)"
row "resident memory growth over the run (kB)" "$growth" "" \
    "noise (<= 512): $(verdict "$growth" 512)"
row "launch to window shown (ms)" "$shown_ms" "" "<= 500: $(verdict "$shown_ms" 500)"
row "launch to first evaluated status (ms)" "$status_ms" "" "<= 1000: $(verdict "$status_ms" 1000)"

# Where the wakeups come from: a wakeup costs about the same whatever the thread does.
for phase in shown tray psensor; do
    file="$XDG_RUNTIME_DIR/threads-$phase"
    [[ -s "$file" ]] || continue
    printf '\nper thread, %s: %-13s %8s %8s\n' "$phase" "name" "wakeups/s" "% core"
    sort -k2,2nr "$file" | awk '{ printf "  %-32s %8.2f %8.3f\n", $1, $2, $3 }'
done
