#!/bin/sh
# check_docs.sh GAME MAN_PAGE README METAINFO
# The manual page, the README and the AppStream metainfo describe the options, keys and power-ups
# the game's own --help gives: every one of them must appear in all four.
set -u
game=$1
man=$2
readme=$3
metainfo=$4

failures=0
# One line of plain words per document, so that a phrase broken across lines still matches.
flatten() {
    sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\(mu/x/g; s/<[^>]*>//g; s/[`*|]/ /g' "$@" | tr -s ' \n\t' '   '
}
help=$("$game" --help 2>&1 | tr -s ' \n' '  ')
manual=$(flatten "$man")
readme_text=$(flatten "$readme")
metainfo_text=$(flatten "$metainfo")

options=$(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "FAIL: --help names no options"; exit 1; }
terms="Left Right Enter P Escape F11 Alt+Enter M d-pad Start Back
lightning_bolt snail scissors five ten_or_more"

for term in $options $terms; do
    phrase=$(printf '%s' "$term" | tr _ ' ')
    for doc in help manual readme_text metainfo_text; do
        eval "text=\$$doc"
        printf '%s\n' "$text" | grep -qwF -- "$phrase" || {
            echo "FAIL: $doc does not mention '$phrase'"
            failures=$((failures + 1))
        }
    done
done
for doc in manual readme_text metainfo_text; do
    eval "text=\$$doc"
    printf '%s\n' "$text" | grep -qwi 'gamepad' || {
        echo "FAIL: $doc does not mention the gamepad"
        failures=$((failures + 1))
    }
done
if [ "$failures" -ne 0 ]; then
    echo "$failures omission(s)"
    exit 1
fi
echo "help, manual page, README and metainfo agree on $(echo $options $terms | wc -w) terms"
