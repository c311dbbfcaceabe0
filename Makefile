# Set-up and everyday commands. `make play` and `make test` work from a fresh Debian 12 machine.
PRESET ?= release
BUILD := build/$(PRESET)
# What building the game (and generating its data) and playing it need.
PLAY_PACKAGES := cmake ninja-build g++ pkg-config \
	liballegro5-dev liballegro-audio5-dev liballegro-acodec5-dev \
	libfreetype-dev libpng-dev libvorbis-dev libogg-dev libx11-dev libpulse-dev fonts-dejavu-extra
# What the tests and benchmarks add: GoogleTest and Google Benchmark, the virtual display and the
# key presses of the GUI tests, a sound server to listen through, the packaging checks' tools.
TEST_PACKAGES := libgtest-dev libbenchmark-dev xvfb xauth xdotool pulseaudio pulseaudio-utils \
	desktop-file-utils appstream groff-base dpkg-dev lintian
PACKAGES := $(PLAY_PACKAGES) $(TEST_PACKAGES)
# Only the measuring scripts need these (clang and its runtime: the libFuzzer runs).
BENCH_PACKAGES := liballegro-image5-dev time imagemagick python3 valgrind jq clang libclang-rt-14-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# Without a display the GUI tests run on a virtual one.
# -noreset: the server would otherwise restart, refusing connections, whenever its last client left.
XRUN := $(shell [ -n "$$DISPLAY" ] || echo xvfb-run -a -s \"-screen 0 1024x768x24 -noreset\")

# Installs those of the packages named in $(1) that are missing. The variable goes after sudo,
# which would drop it from the environment.
define install-missing
missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
if [ -n "$$missing" ]; then \
	echo "Installing missing packages:" $$missing; \
	$(SUDO) apt-get update && $(SUDO) DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
fi
endef

.PHONY: all deps play-deps build play test test-asan bench install deb clean

all: build

deps:
	@$(call install-missing,$(PACKAGES) $(EXTRA_PACKAGES))

play-deps:
	@$(call install-missing,$(PLAY_PACKAGES))

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

# Only the game, its sound module and its data, in the build folder `make test` uses (which then
# adds the tests and benchmarks to it). Without a display the game cannot open its window: that
# is said first, before anything is installed or built.
play:
	@[ -n "$$DISPLAY" ] || { \
		echo "make play: there is no display to open the game's window on (DISPLAY is not set)."; \
		echo "Run it in a terminal of your desktop session. To try it on a machine without one,"; \
		echo "on a virtual display: xvfb-run make play (xvfb-run is in the xvfb and xauth packages)."; \
		exit 1; }
	$(MAKE) play-deps
	cmake --preset $(PRESET) -DBEADSNAKE_TESTS=OFF -DBEADSNAKE_BENCH=OFF
	cmake --build --preset $(PRESET) --target beadsnake
	./$(BUILD)/beadsnake

test: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)
	$(XRUN) ctest --preset $(PRESET)

test-asan:
	$(MAKE) test PRESET=asan

bench:
	$(MAKE) deps EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	cmake --preset release -DBEADSNAKE_PLAIN_FLOOR=ON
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
