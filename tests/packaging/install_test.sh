#!/usr/bin/env bash
# install_test.sh BUILD_DIR LIBDIR UNITDIR
# Installs the build into a temporary prefix and checks that the installed tree
# stands on its own: no RUNPATH and no installed text names the build tree, and,
# with the build tree hidden (an empty file system mounted over it in a private
# mount namespace), `wardenctl setup` finds the bundled modules in the prefix, a
# Volumewarden monitor's check runs from the copy setup made, and the unit's
# ExecStart command line starts the daemon, which SIGTERM stops.
set -euo pipefail

if [ "${1:-}" = "--hidden" ]; then
    # Second stage, inside the namespace: hide the build tree, then run the checks.
    shift
    mount -t tmpfs -o size=1m ospreon-hidden "$1"
    [ -z "$(ls -A "$1")" ] || { echo "FAIL: the build tree is still visible"; exit 1; }
    shift
    exec "$0" --checks "$@"
fi

fail() { echo "FAIL: $*"; exit 1; }

if [ "${1:-}" = "--checks" ]; then
    shift
    build=$1 prefix=$2 libdir=$3 unitdir=$4 work=$5
    export OSPREON_HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
    unset OSPREON_LIB_DIR OSPREON_BUILD_DIR
    mkdir -p "$XDG_RUNTIME_DIR"
    ctl=$prefix/bin/wardenctl

    "$ctl" setup > "$work/setup.out" || { cat "$work/setup.out"; fail "wardenctl setup"; }
    grep -q "registered $OSPREON_HOME/plugins/Volumewarden.so" "$work/setup.out" ||
        { cat "$work/setup.out"; fail "setup did not install the bundled modules"; }

    monitor="Volumewarden of scratch"
    "$ctl" add Volumewarden scratch > /dev/null
    "$ctl" set "$monitor" Monitor_Parameter "$work"
    "$ctl" set "$monitor" "Ext_Free space threshold (Mb)" 1
    [ "$("$ctl" test "$monitor")" = "Ok" ] || fail "the check of a disk with room failed"
    # More room than any disk has: the check must really have looked.
    "$ctl" set "$monitor" "Ext_Free space threshold (Mb)" 2000000000
    status=0
    out=$("$ctl" test "$monitor") || status=$?
    [ "$status" = 1 ] && [ "${out%%$'\n'*}" = "Error" ] || fail "a full disk passed: '$out' ($status)"

    line=$(sed -n 's/^ExecStart=//p' "$prefix/$unitdir/wardenhost.service")
    read -r -a command <<< "$line"
    [ "${command[0]}" = "$prefix/bin/wardenhost" ] || fail "ExecStart runs '${command[0]}'"
    "${command[@]}" 2> "$work/daemon.err" &
    daemon=$!
    running=no
    for _ in $(seq 1 100); do
        if "$ctl" status | grep -q '^daemon: running'; then running=yes; break; fi
        kill -0 "$daemon" 2>/dev/null || break
        sleep 0.2
    done
    kill -TERM "$daemon" 2>/dev/null || true
    status=0
    wait "$daemon" || status=$?
    [ "$running" = yes ] || { cat "$work/daemon.err"; fail "the unit's command did not start the daemon"; }
    [ "$status" = 0 ] || { cat "$work/daemon.err"; fail "the daemon ended with $status on SIGTERM"; }
    echo "installed tree runs from $prefix"
    exit 0
fi

build=$(cd "$1" && pwd)
libdir=$2
unitdir=$3
work=$(mktemp -d /tmp/ospreon-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install"; }

for file in bin/ospreon bin/wardenhost bin/wardenctl "$libdir/libwardenhost.so" \
    "$libdir/Volumewarden.so" share/ospreon/help.htm "$unitdir/wardenhost.service" \
    share/applications/ospreon.desktop share/icons/hicolor/scalable/apps/ospreon.svg; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ -e "$prefix/$libdir/Testwarden.so" ] && fail "the test module was installed"

# Nothing installed points back into the build tree.
while IFS= read -r -d '' file; do
    if readelf -h "$file" > /dev/null 2>&1; then
        paths=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
        case "$paths" in *"$build"*) fail "$file has the RUNPATH $paths" ;; esac
        case "$file" in
        */bin/*) [ "$paths" = "\$ORIGIN/../$libdir" ] || fail "$file has the RUNPATH '$paths'" ;;
        */Volumewarden.so) [ "$paths" = "\$ORIGIN:$prefix/$libdir" ] ||
            fail "$file has the RUNPATH '$paths'" ;;
        esac
    elif grep -q "$build" "$file"; then
        fail "$file names the build tree"
    fi
done < <(find "$prefix" -type f -print0)

if unshare --user --map-root-user --mount true 2> /dev/null; then
    exec unshare --user --map-root-user --mount "$0" --hidden "$build" "$build" "$prefix" \
        "$libdir" "$unitdir" "$work"
fi
# Without user namespaces the build tree cannot be hidden: the checks run beside it
# and the dynamic loader's record shows that nothing was loaded from it.
echo "note: no user namespaces here; watching the loaded objects instead of hiding the build tree"
export LD_DEBUG=files LD_DEBUG_OUTPUT=$work/loaded
"$0" --checks "$build" "$prefix" "$libdir" "$unitdir" "$work"
unset LD_DEBUG LD_DEBUG_OUTPUT
if grep -h "file=$build" "$work"/loaded.* 2> /dev/null; then
    fail "objects were loaded from the build tree"
fi
