#!/bin/sh
# run_tool.sh [--silent] PROGRAM DEBIAN_PACKAGE ARGS...
# Runs a validator. Fails when it fails; with --silent also when it prints anything, because
# desktop-file-validate and groff report warnings without a failing exit status.
# Exits 77 (skipped) when the program was not found at configure time.
silent=no
if [ "$1" = --silent ]; then
    silent=yes
    shift
fi
program=$1
package=$2
shift 2
case $program in
    "" | *-NOTFOUND)
        echo "validator not found: install the Debian package $package and reconfigure"
        exit 77
        ;;
esac
output=$("$program" "$@" 2>&1)
status=$?
[ -n "$output" ] && printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
    echo "FAIL: $program exited with status $status"
    exit 1
fi
if [ "$silent" = yes ] && [ -n "$output" ]; then
    echo "FAIL: $program reported the issues above"
    exit 1
fi
exit 0
