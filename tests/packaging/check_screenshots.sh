#!/bin/sh
# check_screenshots.sh METAINFO SCREENSHOT_DIR
# Every picture the metainfo shows is one of ours in SCREENSHOT_DIR, a PNG of the size it states.
set -u
metainfo=$1
dir=$2
failures=0
count=0
images=$(grep -o '<image [^>]*>[^<]*</image>' "$metainfo")
[ -n "$images" ] || { echo "FAIL: the metainfo shows no screenshots"; exit 1; }
while read -r image; do
    count=$((count + 1))
    url=$(printf '%s' "$image" | sed 's/.*>\([^<]*\)<.*/\1/')
    width=$(printf '%s' "$image" | sed -n 's/.* width="\([0-9]*\)".*/\1/p')
    height=$(printf '%s' "$image" | sed -n 's/.* height="\([0-9]*\)".*/\1/p')
    case $url in
        https://*/packaging/screenshots/*.png) file=$dir/${url##*/} ;;
        *) echo "FAIL: $url is not a picture in packaging/screenshots"; failures=$((failures + 1)); continue ;;
    esac
    if [ ! -s "$file" ]; then
        echo "FAIL: $url names $file, which is missing"
        failures=$((failures + 1))
        continue
    fi
    # A PNG's signature, then width and height as big-endian words at bytes 16 and 20.
    set -- $(od -An -tu1 -N24 "$file")
    if [ $# -ne 24 ] || [ "$2 $3 $4" != "80 78 71" ]; then
        echo "FAIL: $file is not a PNG"
        failures=$((failures + 1))
        continue
    fi
    shift 16
    w=$(($1 * 16777216 + $2 * 65536 + $3 * 256 + $4))
    h=$(($5 * 16777216 + $6 * 65536 + $7 * 256 + $8))
    [ "$w" = "$width" ] && [ "$h" = "$height" ] || {
        echo "FAIL: $file is ${w}x$h, the metainfo says ${width}x$height"
        failures=$((failures + 1))
    }
done <<END
$images
END
[ "$failures" -eq 0 ] || { echo "$failures screenshot(s) wrong"; exit 1; }
echo "$count screenshot(s) present at their stated sizes"
