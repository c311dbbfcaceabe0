#!/bin/sh
# check_install.sh tree|run CMAKE BUILD_DIR APP_ID "ICON SIZES"
# Installs the build into a temporary folder, then
#   tree: staged the way a package is (DESTDIR, prefix /usr), checks the laid-out files and that
#         the installed binary, desktop entry, metainfo, changelog and man page agree;
#   run:  installed under the temporary prefix, starts the installed game on $DISPLAY from / and
#         checks it loads every data file and its sound module.
set -u
mode=$1
cmake=$2
build=$3
app_id=$4
icon_sizes=$5

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/beadsnake-install.XXXXXX") || exit 1
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cached() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
bindir=$(cached CMAKE_INSTALL_BINDIR)
link_font=$(cached BEADSNAKE_LINK_FONT)
system_font=$(cached BEADSNAKE_HUD_FONT)

# tree: staged as a package is (DESTDIR, prefix /usr), so links point where they will once the
# tree is in place. run: installed for real under the temporary prefix, so that the links work.
if [ "$mode" = tree ]; then
    mkdir -p "$work/stage/usr"
    set -- env DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /usr
    prefix=$work/stage/usr
else
    mkdir -p "$work/usr"
    set -- "$cmake" --install "$build" --prefix "$work/usr"
    prefix=$work/usr
fi
if ! "$@" >"$work/install.out" 2>&1; then
    cat "$work/install.out"
    echo "FAIL: cmake --install failed"
    exit 1
fi
# /proc/self/exe reports the resolved path, so compare against the resolved prefix.
root=$(cd "$prefix" && pwd -P)
exe=$root/$bindir/beadsnake
data=$root/share/beadsnake/data
# Where the game looks for its sound module, relative to its own folder.
module=$root/lib/games/beadsnake/beadsnake-sound.so
home=$work/home
mkdir -p "$home"

check_tree() {
    [ -f "$exe" ] && [ -x "$exe" ] || fail "$bindir/beadsnake is missing or not executable"

    for name in bg.png part2.png part2_a.png bonus1.png bonus2.png bonus3.png \
        bonus1A.png bonus2A.png bonus3A.png Velmarine.ogg ball1.ogg ball2.ogg ball3.ogg; do
        [ -s "$data/$name" ] || fail "share/beadsnake/data/$name is missing or empty"
    done
    licence=$(find "$data" -maxdepth 1 -type f \( -iname 'lsansdi*licen[cs]e*' -o \
        -iname 'lsansdi*copying*' -o -iname 'lsansdi*copyright*' \) -size +0 | head -n 1)
    case $link_font in
        ON | TRUE | YES | 1)
            # A relative link that, once the tree sits at /usr, reaches the system's font.
            if [ ! -L "$data/lsansdi.ttf" ]; then
                fail "share/beadsnake/data/lsansdi.ttf is not a link to the system's font"
            else
                target=$(readlink "$data/lsansdi.ttf")
                case $target in
                    /*) fail "lsansdi.ttf links to the absolute path $target" ;;
                esac
                resolved=$(realpath -m "/usr/share/beadsnake/data/$target")
                [ "$resolved" = "$(realpath -m "$system_font")" ] ||
                    fail "lsansdi.ttf links to $target, which is not $system_font from /usr"
            fi
            [ -z "$licence" ] || fail "a font licence $licence is installed without the font"
            ;;
        *)
            [ -f "$data/lsansdi.ttf" ] && [ -s "$data/lsansdi.ttf" ] ||
                fail "share/beadsnake/data/lsansdi.ttf is missing or empty"
            [ -n "$licence" ] || fail "the font's licence is not in share/beadsnake/data"
            ;;
    esac
    [ -s "$root/share/doc/beadsnake/copyright" ] || fail "share/doc/beadsnake/copyright is missing"
    changelog=$root/share/doc/beadsnake/changelog.gz
    if [ -s "$changelog" ]; then
        newest=$(gzip -dc "$changelog" | sed -n '1s/^beadsnake (\([^)]*\)).*/\1/p')
    else
        fail "share/doc/beadsnake/changelog.gz is missing"
    fi

    desktop=$root/share/applications/beadsnake.desktop
    metainfo=$root/share/metainfo/$app_id.metainfo.xml
    man=$root/share/man/man6/beadsnake.6.gz
    for file in "$desktop" "$metainfo" "$man"; do
        [ -s "$file" ] || fail "${file#"$root"/} is missing"
    done

    for size in $icon_sizes; do
        icon=$root/share/icons/hicolor/${size}x${size}/apps/beadsnake.png
        if [ ! -s "$icon" ]; then
            fail "${icon#"$root"/} is missing"
            continue
        fi
        # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
        set -- $(od -An -tu1 -j16 -N8 "$icon")
        if [ $# -ne 8 ]; then
            fail "${icon#"$root"/} is not a PNG"
            continue
        fi
        width=$(($1 * 16777216 + $2 * 65536 + $3 * 256 + $4))
        height=$(($5 * 16777216 + $6 * 65536 + $7 * 256 + $8))
        [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
            fail "${icon#"$root"/} is ${width}x${height}"
    done

    # The sound stack is linked by the module alone, so that a muted game never loads it.
    if [ -f "$module" ]; then
        [ ! -x "$module" ] || fail "${module#"$root"/} is executable"
        for lib in libpulse liballegro_audio liballegro_acodec; do
            readelf -dW "$exe" | grep NEEDED | grep -q "$lib" &&
                fail "$bindir/beadsnake links $lib itself"
            readelf -dW "$module" | grep NEEDED | grep -q "$lib" ||
                fail "${module#"$root"/} does not link $lib"
        done
    else
        fail "${module#"$root"/} is missing"
    fi

    # Anything outside these places (headers, test programs, the package's lintian overrides) has
    # no place in an installation.
    stray=$(cd "$root" && find . -type f ! -path "./$bindir/beadsnake" \
        ! -path "./${module#"$root"/}" ! -path './share/beadsnake/*' \
        ! -path './share/applications/*' ! -path './share/metainfo/*' \
        ! -path './share/icons/*' ! -path './share/man/*' ! -path './share/doc/*')
    [ -z "$stray" ] || fail "unexpected installed files: $stray"

    # The desktop entry and the metainfo must name what is really installed.
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | head -n 1)
    [ -x "$root/$bindir/$exec_name" ] || fail "desktop Exec=$exec_name is not an installed program"
    icon_name=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$root/share/icons/hicolor/48x48/apps/$icon_name.png" ] ||
        fail "desktop Icon=$icon_name has no installed icon"
    grep -q "<launchable type=\"desktop-id\">beadsnake.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch beadsnake.desktop"
    grep -q "<binary>beadsnake</binary>" "$metainfo" ||
        fail "the metainfo does not provide the beadsnake binary"

    # Run from / with a fresh HOME: the installed game must find the shared data and keep its
    # record and log in the XDG state folder.
    help=$(cd / && env -u XDG_STATE_HOME HOME="$home" "$exe" --help 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "beadsnake --help exited with status $status"
    printf '%s\n' "$help" | grep -qxF "Data folder: $data" ||
        fail "--help does not report the data folder $data:
$help"
    printf '%s\n' "$help" | grep -qxF "Best score: $home/.local/state/beadsnake/highscore.sav" ||
        fail "--help does not report the record under \$HOME/.local/state/beadsnake:
$help"
    printf '%s\n' "$help" | grep -qxF "Log: $home/.local/state/beadsnake/openlayer.log" ||
        fail "--help does not report the log under \$HOME/.local/state/beadsnake"
    help=$(cd / && HOME="$home" XDG_STATE_HOME="$work/state" "$exe" --help 2>&1)
    printf '%s\n' "$help" | grep -qxF "Best score: $work/state/beadsnake/highscore.sav" ||
        fail "--help does not report the record under \$XDG_STATE_HOME/beadsnake:
$help"
    # Telling where the files go must not create their folder.
    [ ! -e "$work/state" ] || fail "--help created $work/state"

    # Every option the program accepts is documented in the man page.
    manual=$(gzip -dc "$man" | sed 's/\\-/-/g; s/\\f[BIRP]//g')
    for option in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        printf '%s\n' "$manual" | grep -q -- "$option" ||
            fail "the man page does not document $option"
    done

    # The metainfo's newest release is the version the program reports.
    version=$(cd / && "$exe" --version | sed -n 's/^beadsnake //p')
    release=$(grep -o '<release [^>]*version="[^"]*"' "$metainfo" | head -n 1 |
        sed 's/.*version="\([^"]*\)"/\1/')
    [ -n "$version" ] && [ "$version" = "$release" ] ||
        fail "beadsnake --version says '$version' but the metainfo's newest release is '$release'"
    [ "$version" = "${newest:-}" ] ||
        fail "beadsnake --version says '$version' but the changelog's newest entry is '${newest:-}'"
}

check_run() {
    if [ -z "${DISPLAY:-}" ]; then
        echo "no X display: run under xvfb-run"
        exit 77
    fi
    state=$home/.local/state/beadsnake
    (cd / && exec env -u XDG_STATE_HOME HOME="$home" ALSOFT_DRIVERS=null "$exe" --windowed) \
        >"$work/game.out" 2>&1 &
    game_pid=$!
    sleep 3
    if kill -0 "$game_pid" 2>/dev/null; then
        kill -TERM "$game_pid"
        wait "$game_pid"
        status=$?
        game_pid=
        [ "$status" -eq 0 ] || fail "the installed game exited with status $status after SIGTERM"
    else
        wait "$game_pid"
        status=$?
        game_pid=
        fail "the installed game ended by itself within 3 s with status $status"
    fi
    cat "$work/game.out"
    if [ -f "$state/openlayer.log" ]; then
        echo "--- openlayer.log"
        cat "$state/openlayer.log"
        # Missing or unreadable data is logged, not fatal for sounds: look for it here.
        ! grep -q '^ERROR:' "$state/openlayer.log" || fail "the game logged errors"
        grep -qxF "audio module: $module" "$state/openlayer.log" ||
            fail "the game did not load its sound module $module"
        grep -q '^sound: ' "$state/openlayer.log" || fail "the game did not open a sound back-end"
        ! grep -F "$data" "$state/openlayer.log" | grep -q '^WARNING:' ||
            fail "the game could not use some of its installed data"
    else
        fail "no log in $state"
    fi
}

case $mode in
    tree) check_tree ;;
    run) check_run ;;
    *) echo "unknown mode $mode"; exit 2 ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed tree under $root: all checks passed ($mode)"
