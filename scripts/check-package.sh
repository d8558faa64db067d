#!/usr/bin/env bash
# Builds the Debian package from a build folder (default: build/, configured and built here
# when missing) and checks it: its contents, lintian, the AppStream and desktop files, the
# manual page and the program taken out of the package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log") || {
    cat "$scratch/cpack.log"
    exit 1
}
debs=("$scratch"/out/koldan-control_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || {
    echo "FAIL: no package made"
    exit 1
}
deb=${debs[0]}
echo "package: $(basename "$deb")"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Contents: every file the program and the desktop need, nothing outside the usual places.
expected=(
    ./usr/bin/koldan-control
    ./usr/lib/udev/rules.d/70-koldan-control.rules
    ./usr/share/applications/koldan-control.desktop
    ./usr/share/icons/hicolor/scalable/apps/koldan-control.svg
    ./usr/share/metainfo/com.arvenic.KoldanControl.metainfo.xml
    ./usr/share/man/man1/koldan-control.1.gz
    ./etc/xdg/autostart/koldan-control.desktop
    ./usr/share/doc/koldan-control/copyright
    ./usr/share/doc/koldan-control/changelog.Debian.gz
    ./usr/share/koldan-control/Alarm.wav
)
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$scratch/contents"
for path in "${expected[@]}"; do
    grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
done
grep -E '^\./(usr/local|etc/udev)/' "$scratch/contents" && fail "files outside the packaged places"
[[ $(dpkg-deb -f "$deb" Depends) == *xdg-utils* ]] || fail "xdg-utils is not a dependency"
[[ $(dpkg-deb -f "$deb" Depends) == *libusb-1.0-0* ]] || fail "no dependencies from the libraries"
[[ $(dpkg-deb -f "$deb" Depends) == *libqcustomplot2.1-qt6* ]] || fail "the graphs' library is not a dependency"
# (Output is read whole before it is searched: with pipefail, a grep -q that stops reading
# early fails the pipeline when its writer is cut off.)
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
grep -qx './conffiles' <<<"$control" || fail "no conffiles"
conffiles=$(dpkg-deb -I "$deb" conffiles 2>/dev/null || true)
grep -qx /etc/xdg/autostart/koldan-control.desktop <<<"$conffiles" ||
    fail "the autostart entry is not a conffile"
# One version everywhere: the package, its changelog, the AppStream release and the program.
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
for script in postinst postrm; do
    text=$(dpkg-deb -I "$deb" "$script" 2>/dev/null || true)
    grep -q 'udevadm trigger' <<<"$text" || fail "$script does not trigger udev"
done

# lintian: no errors (warnings are shown).
lintian --fail-on error "$deb" || fail "lintian reports errors"

tree="$scratch/tree"
dpkg-deb -x "$deb" "$tree"
appstreamcli validate --no-net "$tree/usr/share/metainfo/com.arvenic.KoldanControl.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo file"
desktop-file-validate "$tree/usr/share/applications/koldan-control.desktop" ||
    fail "the menu entry is not valid"
desktop-file-validate "$tree/etc/xdg/autostart/koldan-control.desktop" ||
    fail "the autostart entry is not valid"
changelog=$(zcat "$tree/usr/share/doc/koldan-control/changelog.Debian.gz")
[[ "${changelog%%$'\n'*}" == *"($version)"* ]] || fail "the changelog's last entry is not $version"
grep -qF "<release version=\"$upstream\"" "$tree/usr/share/metainfo/com.arvenic.KoldanControl.metainfo.xml" ||
    fail "the AppStream data has no release $upstream"
grep -qx 'Exec=koldan-control --minimized' "$tree/etc/xdg/autostart/koldan-control.desktop" ||
    fail "the autostart entry does not start in the tray"
# The autostart entry is a conffile and outlives the package's removal: the desktop must
# then skip it rather than try to start a program that is gone.
for entry in usr/share/applications etc/xdg/autostart; do
    grep -qx 'TryExec=koldan-control' "$tree/$entry/koldan-control.desktop" ||
        fail "$entry/koldan-control.desktop has no TryExec"
done
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$tree/usr/share/man/man1/koldan-control.1.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "the manual page: $warnings"

# The program from the package answers, with no display and no unit.
program="$tree/usr/bin/koldan-control"
[[ $(file "$program") == *", stripped"* ]] || fail "the program is not stripped"
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "--version failed"
[[ "$answer" == "koldan-control $upstream" ]] || fail "--version says '$answer'"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help) || fail "--help failed"
[[ "$help" == *--minimized* ]] || fail "--help does not list --minimized"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "ok: package checked"
