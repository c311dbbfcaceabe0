# Set-up and everyday commands. `make play` and `make test` work from a fresh Debian 12 machine.
PRESET ?= release
BUILD := build/$(PRESET)
PACKAGES := cmake ninja-build g++ pkg-config \
	liballegro5-dev liballegro-audio5-dev liballegro-acodec5-dev \
	libfreetype-dev libpng-dev libvorbis-dev libogg-dev fonts-dejavu-extra \
	libgtest-dev libbenchmark-dev libx11-dev xvfb xauth xdotool mutter dbus xwayland pulseaudio pulseaudio-utils libpulse-dev \
	desktop-file-utils appstream groff-base dpkg-dev lintian
# Only the measuring scripts need these (clang and its runtime: the libFuzzer runs).
BENCH_PACKAGES := liballegro-image5-dev time imagemagick python3 valgrind jq clang libclang-rt-14-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# Without a display the GUI tests run on a virtual one.
# -noreset: the server would otherwise restart, refusing connections, whenever its last client left.
XRUN := $(shell [ -n "$$DISPLAY" ] || echo xvfb-run -a -s \"-screen 0 1024x768x24 -noreset\")

.PHONY: all deps build play test test-asan bench install deb clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing missing packages:" $$missing; \
		$(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

play: build
	./$(BUILD)/beadsnake

test: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)
	$(XRUN) ctest --preset $(PRESET)

test-asan:
	$(MAKE) test PRESET=asan

bench:
	$(MAKE) deps EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	cmake --preset release
	cmake --build --preset release
	$(XRUN) bench/run_all.sh build/release

# Only the game, its data and desktop files, in a build of their own without the tests, and never
# any package installation: a packager runs `make install PREFIX=/usr DESTDIR=...`.
INSTALL_BUILD := build/install
install:
	cmake -S . -B $(INSTALL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DBEADSNAKE_TESTS=OFF -DBEADSNAKE_BENCH=OFF
	cmake --build $(INSTALL_BUILD) --target installables
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(or $(PREFIX),/usr/local)"

# The Debian package, hardened and reproducible, in build/deb.
deb:
	packaging/build_deb.sh build/deb

clean:
	rm -rf build
