#!/bin/sh
# check_deb.sh SOURCE_DIR WORK_DIR
# The Debian package as a packager would try it: builds it, runs lintian (any error or warning
# fails), checks the hardening of the binary and its sound module and that Depends covers what
# they link, installs it with apt-get, starts the installed game from / on $DISPLAY, then removes
# it again. That two builds give the same bytes is checked by
# packaging/check_reproducible.sh, in `make bench`, since a second build from scratch doubles the
# time of this check.
# Installs a system package, so it needs root: exits 77 (skipped) otherwise.
set -u
src=$1
work=$2

if [ "$(id -u)" != 0 ]; then
    echo "not root: the package check installs and removes a system package"
    exit 77
fi
for tool in cmake cpack dpkg-buildflags dpkg-deb dpkg-shlibdeps apt-get lintian readelf nm; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run make deps"
        exit 77
    fi
done
if [ -z "${DISPLAY:-}" ]; then
    echo "no X display: run under xvfb-run"
    exit 77
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir -p "$work"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/beadsnake-deb.XXXXXX") || exit 1
# An interrupted run leaves this behind with the package still installed; the next run may then
# remove the package, which it would never do to an installation of someone else's.
marker=/var/tmp/beadsnake-package-check.installed
installed=no
game_pid=
apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@"
}
cleanup() {
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
    if [ "$installed" = yes ]; then
        echo "== removing the package"
        apt purge -y beadsnake >"$tmp/purge.out" 2>&1 || cat "$tmp/purge.out"
        rm -f "$marker"
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== building the package"
rm -f "$work"/beadsnake_*.deb
if ! "$src/packaging/build_deb.sh" "$work" >"$tmp/build.out" 2>&1; then
    cat "$tmp/build.out"
    echo "FAIL: the package build failed"
    exit 1
fi
deb=$(tail -n 1 "$tmp/build.out")
sha256sum "$deb"

echo "== lintian --pedantic --display-info (no output: no tags)"
# Not as root where it can be helped: lintian unpacks what it is given.
if command -v runuser >/dev/null && id nobody >/dev/null 2>&1 &&
    runuser -u nobody -- test -r "$deb"; then
    (cd / && runuser -u nobody -- env HOME=/tmp TMPDIR=/tmp \
        lintian --pedantic --display-info "$deb") >"$tmp/lintian.out" 2>&1
else
    lintian --pedantic --display-info "$deb" >"$tmp/lintian.out" 2>&1
fi
status=$?
cat "$tmp/lintian.out"
grep -q '^[EW]: ' "$tmp/lintian.out" && fail "lintian reported errors or warnings"
[ "$status" -eq 0 ] || fail "lintian exited with status $status"

echo "== hardening of the packaged binary"
dpkg-deb -x "$deb" "$tmp/root"
exe=$tmp/root/usr/games/beadsnake
if [ -f "$exe" ]; then
    readelf -hW "$exe" | grep 'Type:'
    readelf -dW "$exe" | grep -E 'FLAGS|BIND_NOW'
    readelf -lW "$exe" | grep -E 'GNU_RELRO|GNU_STACK'
    readelf -hW "$exe" | grep -q 'Type:.*DYN' || fail "the binary is not position-independent"
    readelf -lW "$exe" | grep -q GNU_RELRO || fail "the binary has no RELRO segment"
    readelf -dW "$exe" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' ||
        fail "the binary is not bound at load time (no BIND_NOW)"
    readelf -lW "$exe" | grep GNU_STACK | grep -q RWE && fail "the binary has an executable stack"
    symbols=$(readelf --dyn-syms -W "$exe")
    printf '%s\n' "$symbols" | grep -q '__stack_chk_fail' ||
        fail "the binary has no stack protector"
    printf '%s\n' "$symbols" | grep -Eo '__[a-z_]+_chk(_fail)?\b' | sort -u
    printf '%s\n' "$symbols" | grep -Eq '__[a-z]+printf_chk' ||
        fail "the binary uses no fortified functions"
    readelf -SW "$exe" | grep -q '\.comment' && fail "the binary still has a .comment section"
else
    fail "the package has no usr/games/beadsnake"
fi

# Each module is hardened as the game is and exports its entry point alone.
check_module() { # NAME FILE ENTRY
    if [ ! -f "$2" ]; then
        fail "the package has no ${2#"$tmp"/root/}"
        return
    fi
    readelf -lW "$2" | grep -q GNU_RELRO || fail "the $1 module has no RELRO segment"
    readelf -dW "$2" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' ||
        fail "the $1 module is not bound at load time (no BIND_NOW)"
    readelf -lW "$2" | grep GNU_STACK | grep -q RWE && fail "the $1 module has an executable stack"
    readelf --dyn-syms -W "$2" | grep -q '__stack_chk_fail' ||
        fail "the $1 module has no stack protector"
    readelf -SW "$2" | grep -q '\.comment' && fail "the $1 module still has a .comment section"
    exported=$(nm -D --defined-only "$2" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' | xargs)
    [ "$exported" = "$3" ] || fail "the $1 module exports more than its entry point: $exported"
}
echo "== the sound and video modules"
module=$tmp/root/usr/lib/games/beadsnake/beadsnake-sound.so
video=$tmp/root/usr/lib/games/beadsnake/beadsnake-video.so
# The sound module also exports the one libpulse call it names the stream through.
check_module sound "$module" "beadsnake_open_sound_v1 pa_simple_new"
check_module video "$video" beadsnake_open_video_v1
# A muted game must not load the sound stack, nor any game but an export FFmpeg: only the
# modules may link them.
for lib in libpulse liballegro_audio liballegro_acodec; do
    readelf -dW "$exe" | grep NEEDED | grep -q "$lib" && fail "the game itself links $lib"
    readelf -dW "$module" | grep NEEDED | grep -q "$lib" || fail "the sound module lacks $lib"
done
for lib in libavformat libavcodec libswscale libvorbisfile; do
    readelf -dW "$exe" | grep NEEDED | grep -q "$lib" && fail "the game itself links $lib"
    readelf -dW "$video" | grep NEEDED | grep -q "$lib" || fail "the video module lacks $lib"
done

echo "== Depends covers what dpkg-shlibdeps finds for the game and its module"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
mkdir -p "$tmp/shlibs/debian"
printf 'Source: beadsnake\n\nPackage: beadsnake\nArchitecture: any\n' >"$tmp/shlibs/debian/control"
if needed=$(cd "$tmp/shlibs" && dpkg-shlibdeps -O -e"$exe" -e"$module" 2>"$tmp/shlibdeps.err"); then
    echo "dpkg-shlibdeps: $needed"
    for package in $(printf '%s\n' "${needed#shlibs:Depends=}" | tr ',' '\n' |
        sed 's/^ *//; s/ .*//'); do
        printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$package" ||
            fail "Depends lacks $package, which dpkg-shlibdeps finds"
    done
else
    cat "$tmp/shlibdeps.err"
    fail "dpkg-shlibdeps failed"
fi
# The video module's libraries are recommended: only an export needs them.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
if needed=$(cd "$tmp/shlibs" && dpkg-shlibdeps -O -e"$video" 2>"$tmp/shlibdeps.err"); then
    for package in $(printf '%s\n' "${needed#shlibs:Depends=}" | tr ',' '\n' |
        sed 's/^ *//; s/ .*//'); do
        printf '%s, %s\n' "$depends" "$recommends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' |
            grep -qxF "$package" || fail "Depends and Recommends lack $package (the video module)"
    done
else
    cat "$tmp/shlibdeps.err"
    fail "dpkg-shlibdeps failed on the video module"
fi

if dpkg-query -W -f='${Status}\n' beadsnake 2>/dev/null | grep -q 'ok installed'; then
    if [ -f "$marker" ]; then
        echo "== an earlier check left the package installed: it goes"
        installed=yes
    else
        [ "$failures" -eq 0 ] || exit 1
        echo "the beadsnake package was already installed here: not replacing it, so the"
        echo "installation part of this check was skipped"
        exit 77
    fi
fi

echo "== installing $deb"
touch "$marker"
installed=yes
if ! apt install -y --no-install-recommends "$deb" >"$tmp/install.out" 2>&1; then
    cat "$tmp/install.out"
    echo "FAIL: apt-get could not install the package"
    exit 1
fi
grep -E '^(Setting up|Selecting|Unpacking)' "$tmp/install.out"

home=$tmp/home
mkdir -p "$home"
echo "== cd / && /usr/games/beadsnake --help"
help=$(cd / && env -u XDG_STATE_HOME HOME="$home" /usr/games/beadsnake --help 2>&1)
printf '%s\n' "$help"
printf '%s\n' "$help" | grep -qxF "Data folder: /usr/share/beadsnake/data" ||
    fail "the installed game does not use /usr/share/beadsnake/data"
[ -r /usr/share/beadsnake/data/lsansdi.ttf ] ||
    fail "the installed font link does not reach a readable font"

echo "== cd / && /usr/games/beadsnake --windowed: 3 s, then SIGTERM"
(cd / && exec env -u XDG_STATE_HOME HOME="$home" ALSOFT_DRIVERS=null \
    /usr/games/beadsnake --windowed) >"$tmp/game.out" 2>&1 &
game_pid=$!
sleep 3
if kill -0 "$game_pid" 2>/dev/null; then
    kill -TERM "$game_pid"
    wait "$game_pid"
    status=$?
    game_pid=
    echo "running after 3 s; after SIGTERM it exited with status $status"
    [ "$status" -eq 0 ] || fail "the installed game exited with status $status after SIGTERM"
else
    wait "$game_pid"
    status=$?
    game_pid=
    fail "the installed game ended by itself within 3 s with status $status"
fi
cat "$tmp/game.out"
log=$home/.local/state/beadsnake/openlayer.log
if [ -f "$log" ]; then
    echo "--- $log"
    cat "$log"
    ! grep -q '^ERROR:' "$log" || fail "the installed game logged errors"
    grep -qxF "audio module: /usr/lib/games/beadsnake/beadsnake-sound.so" "$log" ||
        fail "the installed game did not load its sound module"
    grep -q '^sound: ' "$log" || fail "the installed game did not open a sound back-end"
    ! grep '^WARNING:' "$log" | grep -q /usr/share/beadsnake ||
        fail "the installed game could not use some of its data"
else
    fail "the installed game wrote no log in $home/.local/state/beadsnake"
fi

echo "== the installed game makes a video of a kept game, then the file type is known"
video_out=$tmp/edge.webm
if (cd / && env -u XDG_STATE_HOME HOME="$home" /usr/games/beadsnake \
    --replay "$src/tests/replays/edge.replay" --export "$video_out") >"$tmp/export.out" 2>&1; then
    [ -s "$video_out" ] || fail "the installed game's export left no video"
else
    cat "$tmp/export.out"
    fail "the installed game could not make a video"
fi
[ -f /usr/share/mime/packages/beadsnake.xml ] || fail "the replay file type is not installed"
grep -q 'application/x-beadsnake-replay' /usr/share/mime/globs2 2>/dev/null ||
    fail "the MIME database was not updated with the replay type"

echo "== removing the package"
if apt purge -y beadsnake >"$tmp/purge.out" 2>&1; then
    installed=no
    rm -f "$marker"
    for path in /usr/games/beadsnake /usr/lib/games/beadsnake /usr/share/beadsnake \
        /usr/share/doc/beadsnake; do
        [ ! -e "$path" ] || fail "$path is left after removing the package"
    done
else
    cat "$tmp/purge.out"
    fail "apt-get could not remove the package"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package check passed"
