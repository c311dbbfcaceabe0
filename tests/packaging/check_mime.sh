#!/bin/sh
# check_mime.sh MIME_XML DESKTOP_ENTRY REPLAY
# The replay file type, installed into a scratch data folder with update-mime-database, is what
# xdg-mime reports for a kept replay, by its name and, under another name, by its first line;
# the desktop entry offers to open it. Exit status 77: a tool is missing.
set -u
xml=$1
entry=$2
replay=$3
type=application/x-beadsnake-replay

for tool in update-mime-database xdg-mime gio desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/beadsnake-mime.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir -p "$work/mime/packages"
cp "$xml" "$work/mime/packages/beadsnake.xml"
update-mime-database "$work/mime" 2>"$work/update.err" || fail "update-mime-database: $(cat "$work/update.err")"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
grep -qx "MimeType=$type;" "$entry" || fail "the desktop entry does not list $type"
grep -q '^Exec=beadsnake %f$' "$entry" || fail "the desktop entry's Exec takes no file"

cp "$replay" "$work/game.replay"
cp "$replay" "$work/renamed.txt"
printf 'beadsnake\n' >"$work/plain.txt"
# xdg-mime asks the shared MIME database through gio under a GNOME session; without one it would
# ask file(1), which knows only the system's own types.
for case in "game.replay $type" "renamed.txt $type" "plain.txt text/plain"; do
    set -- $case
    got=$(XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work" \
        xdg-mime query filetype "$work/$1")
    [ "$got" = "$2" ] || fail "$1 is '$got', not $2"
done
[ "$failures" -eq 0 ] && echo "the replay type installs and names kept replays"
[ "$failures" -eq 0 ]
