#!/bin/sh
# build_deb.sh [BUILD_DIR [OUT_DIR]]
# Builds the Debian package the way Debian builds its own: the compiler and linker flags of
# dpkg-buildflags with every hardening feature, no tests or benchmarks, the games layout, a
# stripped binary. SOURCE_DATE_EPOCH (by default the last commit's time, else the changelog's)
# fixes every time stamp, so that two builds of one commit give the same bytes.
# Prints the path of the package as its last line.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/deb}
out=${2:-$build}
mkdir -p "$build" "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)

for tool in cmake cpack dpkg-buildflags dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "build_deb: $tool is missing" >&2; exit 1; }
done

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct 2>/dev/null) ||
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$repo/packaging/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH

# From the source folder, so that -ffile-prefix-map maps it to ".".
cd "$repo"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The build folder's name must not reach the binary either (its debug notes feed the build ID).
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$build=build"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$repo" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
    -DBEADSNAKE_TESTS=OFF -DBEADSNAKE_BENCH=OFF -DBEADSNAKE_WERROR=OFF \
    -DBEADSNAKE_DEB_PACKAGE=ON >/dev/null
cmake --build "$build" --target installables
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$out/beadsnake_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
[ -f "$deb" ] || { echo "build_deb: cpack made no $deb" >&2; exit 1; }
echo "$deb"
