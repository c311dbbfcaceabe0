#!/bin/sh
# check_reproducible.sh [WORK_DIR]
# Builds the Debian package twice from scratch, in two folders, and requires the same bytes.
# Prints both checksums; exit 1 when they differ or a build fails.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$repo/build/deb-repro}
mkdir -p "$work"
for copy in a b; do
    rm -rf "${work:?}/$copy"
    if ! "$repo/packaging/build_deb.sh" "$work/$copy" >"$work/build-$copy.out" 2>&1; then
        cat "$work/build-$copy.out"
        echo "FAIL: the package build failed"
        exit 1
    fi
done
sum_a=$(sha256sum <"$(tail -n 1 "$work/build-a.out")" | cut -d' ' -f1)
sum_b=$(sha256sum <"$(tail -n 1 "$work/build-b.out")" | cut -d' ' -f1)
echo "$sum_a  $(tail -n 1 "$work/build-a.out")"
echo "$sum_b  $(tail -n 1 "$work/build-b.out")"
if [ "$sum_a" != "$sum_b" ]; then
    echo "FAIL: two builds of the same source gave different packages"
    exit 1
fi
echo "the same bytes from both builds"
