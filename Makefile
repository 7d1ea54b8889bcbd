# The two commands of the README, and a few more for developers.
#   make run    installs what is missing, builds the release program and starts the game
#   make test   the same set-up plus the test tools, then every test, headless
SHELL := /bin/bash

# Debian packages, by name.
BUILD_PACKAGES := cmake g++ make pkg-config libsfml-dev libsqlite3-dev
TEST_PACKAGES  := $(BUILD_PACKAGES) googletest libgtest-dev libx11-dev xvfb xauth xdotool x11-utils \
                  imagemagick python3 clang libclang-rt-14-dev
BENCH_PACKAGES := $(BUILD_PACKAGES) libbenchmark-dev xvfb xauth

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
JOBS ?= $(shell nproc)

.PHONY: run test bench fuzz art deps-build deps-test deps-bench

# Installs only the packages that are not there yet; apt's lists are refreshed once, when needed.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing Debian packages:" $$missing; \
	    $(SUDO) apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps-build:
	$(call install_missing,$(BUILD_PACKAGES))

deps-test:
	$(call install_missing,$(TEST_PACKAGES))

deps-bench:
	$(call install_missing,$(BENCH_PACKAGES))

run: deps-build
	cmake --preset release -DSTARQUILL_BUILD_TESTS=OFF -DSTARQUILL_BUILD_TOOLS=OFF
	cmake --build --preset release -j $(JOBS)
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "No display to open the game's window on: try 'xvfb-run -a make run' for a headless run, or run it from a desktop session."; \
	    exit 1; \
	fi
	cd build/release/run && ../src/app/starquill

test: deps-test
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset debug -j $(JOBS)

art: deps-build
	cmake --preset debug
	cmake --build --preset debug --target starquill-art -j $(JOBS)
	cd assets && ../build/debug/tools/starquill-art

# Developers' extras, each owning its own build folder.
.PHONY: fuzz bench package
FUZZ_SECONDS ?= 60

fuzz: deps-test
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DSTARQUILL_BUILD_FUZZ=ON -DSTARQUILL_BUILD_TESTS=OFF -DSTARQUILL_BUILD_TOOLS=OFF
	cmake --build build/fuzz -j $(JOBS)
	$(MAKE) -s fuzz-run FUZZ_SECONDS=$(FUZZ_SECONDS)

bench: deps-bench
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DSTARQUILL_BUILD_BENCH=ON \
	    -DSTARQUILL_BUILD_TESTS=OFF -DSTARQUILL_BUILD_TOOLS=OFF
	cmake --build build/bench -j $(JOBS)
	xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench/starquill-bench

package: deps-build
	cmake --preset release -DSTARQUILL_BUILD_TESTS=OFF -DSTARQUILL_BUILD_TOOLS=OFF
	cmake --build --preset release -j $(JOBS)
	cd build/release && cpack -G DEB
