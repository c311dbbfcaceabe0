# shellcheck shell=bash
# Sourced by the measuring scripts: their shared command line and the checks before a run.
# Messages start with the script's own name.
# shellcheck disable=SC2034  # build, json, bench_value, game and floor are for the caller
bench_name=$(basename "$0" .sh)

# bench_args OPTION DEFAULT ARGS...: reads "BUILD_DIR [--OPTION N] [--json FILE]" into build, json
# and bench_value (DEFAULT when --OPTION is not given), then sets game and floor, the two programs
# measured (the game and the plain Allegro floor), and stops unless both are built.
bench_args() {
    local option=$1
    bench_value=$2
    shift 2
    [ $# -ge 1 ] || bench_usage "$option"
    build=$(cd "$1" && pwd)
    shift
    json=""
    while [ $# -gt 0 ]; do
        case "$1" in
            "--$option") bench_value=${2:?}; shift 2 ;;
            --json) json=${2:?}; shift 2 ;;
            *) bench_usage "$option" ;;
        esac
    done
    game=$build/beadsnake
    floor=$build/bench/plain_floor
    local exe
    for exe in "$game" "$floor"; do
        [ -x "$exe" ] || {
            echo "$bench_name: $exe is not built (make bench builds both)" >&2
            exit 1
        }
    done
}

bench_usage() {
    echo "usage: $0 BUILD_DIR [--$1 N] [--json FILE]" >&2
    exit 2
}

# bench_need TOOL...: stops, naming the first one missing.
bench_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$bench_name: $tool is missing" >&2; exit 1; }
    done
}
