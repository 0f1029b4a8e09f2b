#!/usr/bin/env bash
# The console driven as a user would, over the accessibility bus: starts `ospreon`
# in a headless desktop session against a temporary store, reads the menus, the
# list's headers and rows (in List view too, where a failing row still says so), finds
# no accessible name with a mnemonic mark, uses the keys (Delete asks naming the row,
# F5 refreshes) and the context menu (right click, Shift+F10), presses Refresh, sees a
# monitor added by another process
# appear and, once the daemon it starts has checked it, its reason, registers the test
# plug-in from the File menu and removes the type again with its monitor, reads the
# message box of a console started without the service registered, and, from an
# empty store with the daemon running, creates a web monitor in the wizard the
# console opens, starts it and sees its check, then a disk monitor from the Create
# menu.
#   run_console_gui.sh BUILD_DIR GUI_TOOL_DIR
# Exits 77 (skipped) with the reason when the desktop session tools are missing.
set -euo pipefail

build=$1
tools=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }
[ -x "$tools/gui_session.sh" ] || skip "no desktop session tool at $tools"
command -v xvfb-run >/dev/null || skip "xvfb-run is not installed (package xvfb)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "the AT-SPI bus is not installed (package at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed (package python3-pyatspi)"

work=$(mktemp -d)
# The daemon the test starts detaches; its lock file holds its process id. It is
# stopped, and given the time to end, before its folder goes.
cleanup() {
    local pid home
    for home in "$work/home" "$work/fresh"; do
        pid=$(cat "$home/run/wardenhost.lock" 2>/dev/null) || pid=""
        if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
            for _ in $(seq 1 50); do
                grep -q wardenhost "/proc/$pid/cmdline" 2>/dev/null || break
                sleep 0.1
            done
        fi
    done
    rm -rf "$work" || true
}
trap cleanup EXIT
export OSPREON_HOME=$work/home
# The console's profile (the Options dialog writes it) in the test's own folder.
export XDG_CONFIG_HOME=$work/config
ctl=$build/bin/wardenctl
"$ctl" setup >/dev/null
memory=$("$ctl" add Ramwarden memory)
site=$("$ctl" add Pagewarden site)
"$ctl" set "$site" Monitor_Parameter "http://127.0.0.1:9/" >/dev/null
"$ctl" start "$memory" >/dev/null
"$ctl" set "$memory" "Monitor_InterVal (s)" 300 >/dev/null
"$ctl" set "$memory" Monitor_Result Timeout >/dev/null

export OSPREON_BUILD=$build OSPREON_GUI_TOOLS=$tools OSPREON_EMPTY_HOME=$work/empty \
    OSPREON_FRESH_HOME=$work/fresh
"$tools/gui_session.sh" /usr/bin/python3 "$here/drive_console.py"
