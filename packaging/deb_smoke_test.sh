#!/bin/sh
# deb_smoke_test.sh [BUILD_DIR]
# Builds the Debian package in a release build, installs it on this machine with apt-get, checks
# the installed game starts from its shared data on a virtual display, then removes the package.
# Installs and removes a system package: run it by hand (root or sudo), not from ctest.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/deb}
sudo=
[ "$(id -u)" = 0 ] || sudo=sudo

for tool in cmake cpack ninja dpkg-deb apt-get xvfb-run; do
    command -v "$tool" >/dev/null || { echo "deb smoke test: $tool is missing"; exit 1; }
done
# Removing the package at the end must never take away an installation that was here before.
if dpkg-query -W -f='${Status}\n' beadsnake 2>/dev/null | grep -q '^install ok installed'; then
    echo "deb smoke test: the beadsnake package is already installed; remove it first"
    exit 1
fi

echo "== building the package in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBEADSNAKE_TESTS=OFF -DBEADSNAKE_BENCH=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/beadsnake_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "deb smoke test: cpack made no $deb"; exit 1; }

echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

work=$(mktemp -d "${TMPDIR:-/tmp}/beadsnake-deb.XXXXXX")
installed=no
cleanup() {
    status=$?
    if [ "$installed" = yes ]; then
        echo "== removing the package"
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y --purge beadsnake
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== installing"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb"
installed=yes

exe=$(command -v beadsnake) || { echo "deb smoke test: beadsnake is not on PATH"; exit 1; }
echo "== $exe --help (from /, HOME=$work)"
(cd / && env -u XDG_STATE_HOME HOME="$work" beadsnake --help)

echo "== man -w 6 beadsnake"
man -w 6 beadsnake

echo "== the installed game on a virtual display for 3 s, then SIGTERM"
# The game is started and stopped inside xvfb-run, so that the signal reaches the game itself.
cd /
env -u XDG_STATE_HOME HOME="$work" ALSOFT_DRIVERS=null \
    xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
        beadsnake &
        pid=$!
        sleep 3
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo "the game ended by itself with status $?"
            exit 1
        fi
        kill -TERM "$pid"
        wait "$pid"
        status=$?
        echo "the game was running after 3 s; after SIGTERM it exited with status $status"
        exit "$status"'

log=$work/.local/state/beadsnake/openlayer.log
echo "== $log"
cat "$log"
if grep -q '^ERROR:' "$log" || grep '^WARNING:' "$log" | grep -q /usr/share/beadsnake/data; then
    echo "deb smoke test: the game could not use its installed data"
    exit 1
fi
echo "== deb smoke test passed"
