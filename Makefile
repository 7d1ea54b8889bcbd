# The two commands of the README, and a few more for developers.
#   make run    installs what is missing, builds the release program and starts the game
#   make test   the same set-up plus the test tools, then every test, headless
#   make check  the quick loop: the debug build and its unit tests, in a minute or two
# Every build folder is configured and built through its preset in CMakePresets.json.
SHELL := /bin/bash

# Debian packages, by name, each one that Debian 12, 13 and testing all have.
# dpkg-buildflags (in dpkg-dev) gives the hardened presets Debian's hardening flags; libx11-dev
# lets the programs ask Xlib, as SFML's window does, whether a display can be opened.
BUILD_PACKAGES := cmake g++ make pkg-config libsfml-dev libsqlite3-dev libutfcpp-dev libcli11-dev libcsv-dev \
                  libx11-dev dpkg-dev
# What the debug build with its unit tests needs; fonttools cuts the page's fonts down for the test
# that draws them beside the whole ones.
CHECK_PACKAGES := $(BUILD_PACKAGES) googletest libgtest-dev python3 xvfb xauth xfonts-base \
                  libgl1-mesa-dri python3-fonttools
# The decks' generator reads Debian's reference data, which its test reads too.
DECK_PACKAGES  := python3 dpkg iso-codes bodr
CHECK_PACKAGES += $(DECK_PACKAGES)
# The release's tests make throwaway keys with gpg and check what they sign with gpgv.
CHECK_PACKAGES += gnupg gpgv
# The style check's clang-format is the developers' 14, which only Debian 12 has: installed where
# the distribution has it, and the check is skipped, saying so, where it has not.
CHECK_OPTIONAL_PACKAGES := clang-format-14
# The install test checks the package as the ones below do, with hardening-check (in devscripts)
# besides, and plays it with the fonts of the font packages it links to; git clones the last commit
# twice for the test that the package is reproducible.
TEST_PACKAGES  := $(CHECK_PACKAGES) xdotool x11-utils imagemagick clang libclang-rt-dev \
                  file lintian desktop-file-utils appstream devscripts fonts-dejavu-core fonts-liberation git
# valgrind (callgrind) and python3 count the instructions of `make bench-count`; setarch is in
# util-linux, which every Debian system has.
BENCH_PACKAGES := $(BUILD_PACKAGES) libbenchmark-dev xvfb xauth valgrind python3
# dpkg-shlibdeps (in dpkg-dev) and file name the package's dependencies; lintian checks it, and
# appstreamcli (in appstream) its metainfo. The font packages are there for the package's fonts to
# link to the paths of this distribution's files; git gives the package's time, the last commit's.
PACKAGE_PACKAGES := $(BUILD_PACKAGES) file lintian desktop-file-utils appstream fonts-dejavu-core \
                    fonts-liberation git

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
JOBS ?= $(shell nproc)

.PHONY: run test check format art decks deps-decks deps-build deps-check deps-test deps-bench deps-package

# Installs only the packages of $(1) that are not there yet, and those of $(2) that apt knows of;
# apt's lists are refreshed once, when needed. A package of $(2) that apt does not know of is
# looked for again after a refresh that $(1) needs, and otherwise left out, so that a
# distribution without it does not refresh the lists at every run. apt waits up to ten minutes for
# another apt or dpkg that holds its lock (a second make, an unattended upgrade) rather than failing.
define install_missing
	@absent() { for p in "$$@"; do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done; }; \
	known() { for p in "$$@"; do if apt-cache show --no-all-versions $$p >/dev/null 2>&1; then echo $$p; fi; done; }; \
	missing=$$(absent $(1)); optional=$$(absent $(2)); wanted=$$(known $$optional); \
	if [ -n "$$missing$$wanted" ]; then \
	    $(SUDO) apt-get -o DPkg::Lock::Timeout=600 update -qq && \
	    wanted=$$(known $$optional) && \
	    echo "Installing Debian packages:" $$missing $$wanted && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $$missing $$wanted; \
	fi
endef

deps-decks:
	$(call install_missing,$(DECK_PACKAGES))

deps-build:
	$(call install_missing,$(BUILD_PACKAGES))

deps-check:
	$(call install_missing,$(CHECK_PACKAGES),$(CHECK_OPTIONAL_PACKAGES))

deps-test:
	$(call install_missing,$(TEST_PACKAGES),$(CHECK_OPTIONAL_PACKAGES))

deps-bench:
	$(call install_missing,$(BENCH_PACKAGES))

deps-package:
	$(call install_missing,$(PACKAGE_PACKAGES))

run: deps-build
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "No display to open the game's window on: try 'xvfb-run -a make run' for a headless run, or run it from a desktop session."; \
	    exit 1; \
	fi
	cd build/release/run && ../src/app/starquill

# Every test, headless: the fuzzer for a short while, then the unit and end-to-end tests and the
# style check on the debug build and again on the sanitizer build (which stops at the first
# report). Both builds turn warnings into errors.
# -noreset: the server stays up between clients; without it, a test that connects just as the
# last one leaves finds the display gone ("Failed to open X11 display"). Every X server the
# project starts for tests or benchmarks passes it.
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"
TEST_FUZZ_SECONDS ?= 30

test: deps-test
	$(MAKE) -s fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	$(XVFB) ctest --preset debug -j $(JOBS)
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	$(XVFB) ctest --preset asan -j $(JOBS)

# The end-to-end tests alone, the installed game's and the Debian package's included, on the debug
# build: the real program under Xvfb, typed into.
.PHONY: e2e
e2e: deps-test
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	$(XVFB) ctest --preset debug -L e2e -j $(JOBS)

# The loop between an edit and a verdict: the debug build, then every unit test and the style
# check, the display-free ones directly and those that draw (label "gl") under Xvfb. No
# end-to-end, sanitizer or fuzz run: `make test` is the whole set.
check: deps-check
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset unit -j $(JOBS)
	$(XVFB) ctest --preset gl -j $(JOBS)

# Rewrites every C++ file of the project in the house style that `make test` checks, with the
# developers' clang-format 14; refuses where it is not installed.
format: deps-check
	cmake -DSOURCE_DIR=$(CURDIR) -DFIX=ON -P tools/format.cmake

art: deps-check
	cmake --preset debug
	cmake --build --preset debug --target starquill-art -j $(JOBS)
	cd assets && ../build/debug/tools/starquill-art

# Regenerates the decks in assets/decks from the installed iso-codes and bodr; like the pictures
# they are committed, so nothing has to be generated to play. The game's own list is the computing
# deck.
decks: deps-decks
	python3 tools/make_decks.py assets/decks --computing assets/acronyms.txt

# Developers' extras, each owning its own build folder.
.PHONY: fuzz fuzz-run bench package
FUZZ_SECONDS ?= 60

fuzz: deps-test
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	$(MAKE) -s fuzz-run FUZZ_SECONDS=$(FUZZ_SECONDS)

# Fuzzes the question list's parser, the list check and the import of exports, each for
# FUZZ_SECONDS, on copies of the committed seeds in build/fuzz (the lists', and a target's own where
# it has some), so that the inputs they find (kept there for the next run) and any crash they save
# stay out of the repository.
FUZZ_TARGETS := acronyms list-check list-import

fuzz-run:
	mkdir -p build/fuzz/artifacts
	set -e; for target in $(FUZZ_TARGETS); do \
	    mkdir -p build/fuzz/corpus/$$target; \
	    cp fuzz/corpus/acronyms/* build/fuzz/corpus/$$target/; \
	    if [ -d fuzz/corpus/$$target ]; then cp fuzz/corpus/$$target/* build/fuzz/corpus/$$target/; fi; \
	    build/fuzz/fuzz/starquill-fuzz-$$target -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	        -artifact_prefix=build/fuzz/artifacts/$$target- build/fuzz/corpus/$$target; \
	done

# The committed tree proved on clean Debian 12, 13 and testing systems (tools/test_distros.py):
# DISTROS names some of them, e.g. make test-distros DISTROS=trixie. The systems are cached in
# DISTROS_CACHE, outside the clone; the script says what DISTROS_BUDGET, DISTROS_STEPS, DISTROS_KEEP,
# DISTROS_MIRROR and DISTROS_LEAVE_OUT do.
.PHONY: test-distros deps-distros
DISTROS ?= bookworm trixie forky
DISTROS_CACHE ?= /var/cache/starquill/distros
# python3 runs the steps (tools/platform_steps.py).
DISTROS_PACKAGES := debootstrap git python3

deps-distros:
	$(call install_missing,$(DISTROS_PACKAGES))

test-distros: deps-distros
	$(SUDO) env DISTROS_CACHE='$(DISTROS_CACHE)' DISTROS_LOGS='$(CURDIR)/build/distros' \
	    $(foreach v,DISTROS_BUDGET DISTROS_STEPS DISTROS_KEEP DISTROS_MIRROR DISTROS_LEAVE_OUT,$(if $($(v)),$(v)='$($(v))')) \
	    tools/test_distros.py $(DISTROS)

# Two kinds of figure: timed (Google Benchmark; BENCH_ARGS go to its program, e.g.
# BENCH_ARGS='--benchmark_filter=frame/board'), then counted instructions (bench/count.py under
# valgrind's callgrind; COUNT_FILTER, a regex, chooses some of them, e.g. COUNT_FILTER='^list').
# Timed figures on a shared machine swing by a fifth; the counted ones repeat to about 0.01 %.
.PHONY: bench-build bench-timed bench-count
COUNT_FILTER ?=

# One after the other, even under make -j: the counting would disturb the timing.
bench:
	$(MAKE) bench-timed
	$(MAKE) bench-count

bench-build: deps-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

bench-timed: bench-build
	@echo "== Timed figures (wall-clock and CPU time, Google Benchmark) =="
	$(XVFB) build/bench/bench/starquill-bench $(BENCH_ARGS)

# Each figure counted twice, under xvfb-run; the frames' 16 runs take nearly all of the time it takes,
# which the run prints at its end.
bench-count: bench-build
	@echo "== Counted figures (instructions, valgrind --tool=callgrind) =="
	$(XVFB) python3 bench/count.py build/bench $(if $(COUNT_FILTER),'$(COUNT_FILTER)')

# The Debian package, in build/release; install it with: sudo apt install ./build/release/starquill_*.deb
package: deps-package
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	rm -f build/release/starquill_*.deb
	cd build/release && cpack -G DEB
	appstreamcli validate --no-net build/release/packaging/*.metainfo.xml
	lintian -I --pedantic --fail-on error,warning,info,pedantic build/release/starquill_*.deb

# Installs the Debian package into this system for real, as apt does, and checks that the programs
# that opened text, CSV and tab-separated files before still do (tests/e2e/test_desktop_defaults.py).
# Only for a system made for it: test-distros runs it in its clean systems.
.PHONY: test-desktop-defaults
DEFAULTS_PACKAGES := python3 mailcap xdg-utils desktop-file-utils

test-desktop-defaults: package
	$(call install_missing,$(DEFAULTS_PACKAGES))
	STARQUILL_INSTALL_FOR_REAL=1 python3 tests/e2e/test_desktop_defaults.py

# The program for 64-bit Windows, cross-built with Debian's mingw-w64 against libraries built from
# Debian's own source packages (tools/windows_deps.sh, which says which and why). The libraries are
# cached in WINDOWS_CACHE, outside the clone, and built again only when a source version changes.
# build/windows/dist/Starquill/ holds the programs and their files as a player gets them, which the
# zip and the installer (nsis' makensis) hold (packaging/windows/).
.PHONY: windows windows-deps deps-windows
WINDOWS_CACHE ?= /var/cache/starquill/windows
# tcl: tclsh, which makes SQLite's amalgamation; dpkg-dev: dpkg-source, which unpacks the sources;
# python3: windows_deps.sh's decisions (tools/windows_deps.py) and the manifests' writer.
# The header-only CLI11 and utfcpp are copied from their packages, GoogleTest is built from
# googletest's sources.
WINDOWS_PACKAGES := cmake make g++ g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
                    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev tcl dpkg-dev libcli11-dev \
                    libutfcpp-dev googletest xz-utils nsis zip python3

deps-windows:
	$(call install_missing,$(WINDOWS_PACKAGES))

# The build of a platform's libraries from Debian's sources, tools/$(2)_deps.sh, with the
# variables of its cache, archive and refresh, $(1)_CACHE, $(1)_MIRROR and the like.
library_deps = $(SUDO) env $(1)_CACHE='$($(1)_CACHE)' JOBS='$(JOBS)' \
    $(foreach v,$(1)_MIRROR $(1)_SECURITY_MIRROR $(1)_REFRESH,$(if $($(v)),$(v)='$($(v))')) \
    tools/$(2)_deps.sh
WINDOWS_DEPS = $(call library_deps,WINDOWS,windows)

windows-deps: deps-windows
	$(WINDOWS_DEPS)

# RELEASE_URL: where the release's files are published, each release in a folder named after its
# version (https://c-seed-668bb2ab.example/releases by default, kept in the build folder's cache
# once given), which the manifests of winget and Scoop in build/windows/manifests/ name.
windows: windows-deps
	WINDOWS_CACHE='$(WINDOWS_CACHE)' cmake --preset windows $(if $(RELEASE_URL),-DSTARQUILL_RELEASE_URL='$(RELEASE_URL)')
	cmake --build --preset windows -j $(JOBS)
	cmake --build --preset windows --target starquill_windows_release
	@echo "The Windows release: build/windows/Starquill-*-windows-x64.zip (portable) and build/windows/Starquill-*-windows-x64-setup.exe (the installer)"
	@echo "Their manifests for winget and Scoop: build/windows/manifests/"

# The Windows release proven under Wine in Xvfb (tools/test_windows.py): `make windows` and the
# windows-debug preset built, the cross-built unit tests and the end-to-end tests run under Wine,
# the installer and the zip played, and two builds of the last commit compared. Each step's log is
# in build/windows-tests/STEP.log; WINDOWS_TESTS names some of the steps, e.g.
# make test-windows WINDOWS_TESTS="build e2e".
.PHONY: test-windows deps-test-windows
# wine64 runs the programs (there is no wine32 here: they are 64-bit); Mesa draws for them under
# Xvfb; ImageMagick takes the screenshots the tests read; unzip unpacks the zip; git clones the
# last commit twice; python3-jsonschema and python3-yaml check the manifests against their schemas.
TEST_WINDOWS_PACKAGES := wine64 wine xvfb xauth xfonts-base libgl1-mesa-dri xdotool imagemagick \
                         python3 python3-jsonschema python3-yaml unzip git

deps-test-windows:
	$(call install_missing,$(TEST_WINDOWS_PACKAGES))

test-windows: deps-test-windows windows-deps
	WINDOWS_CACHE='$(WINDOWS_CACHE)' JOBS='$(JOBS)' tools/test_windows.py $(WINDOWS_TESTS)

# The benchmark program cross-built for Windows, with Google Benchmark built from Debian's source as
# the other libraries are, and run under Wine in Xvfb; BENCH_ARGS as for make bench. Its Wine
# prefix is build/windows-bench/wine-prefix, made the first time.
.PHONY: bench-windows
bench-windows: deps-windows deps-test-windows
	$(WINDOWS_DEPS) --with-benchmark
	WINDOWS_CACHE='$(WINDOWS_CACHE)' cmake --preset windows-bench
	cmake --build --preset windows-bench -j $(JOBS)
	$(XVFB) tools/wine_run.sh build/windows-bench/wine-prefix build/windows-bench/bench/starquill-bench.exe $(BENCH_ARGS)

# The browser's page, a folder of static files: build/web/ (index.html, the program, its data, the
# icon), built with Debian's Emscripten against libraries built from Debian's own source packages
# (tools/web_deps.sh, which says which and why; SFML 2.5.1 with the browser backend of
# web/sfml-patches/). The libraries are cached in WEB_CACHE, outside the clone, and built again
# only when a source or its recipe changes.
.PHONY: web web-deps deps-web
WEB_CACHE ?= /var/cache/starquill/web
# emscripten: emcc, with clang, lld and binaryen; tcl: tclsh, which makes SQLite's amalgamation;
# dpkg-dev: dpkg-source, which unpacks the sources; patch applies SFML's; python3: the decisions
# (tools/windows_deps.py). CLI11 and utfcpp, headers alone, are copied from their packages.
# ImageMagick makes the app's square icons from the game's (web/offline.cmake), and zopfli and
# pngquant make the page's pictures smaller; fonttools cuts its fonts down (web/font_subsets.py).
# chromium, chromium-driver and python3-selenium play the page headless, as its tests do.
WEB_PACKAGES := cmake make emscripten tcl dpkg-dev patch python3 libcli11-dev libutfcpp-dev xz-utils imagemagick \
                zopfli pngquant python3-fonttools
WEB_TEST_PACKAGES := chromium chromium-driver python3-selenium

deps-web:
	$(call install_missing,$(WEB_PACKAGES) $(WEB_TEST_PACKAGES))

WEB_DEPS = $(call library_deps,WEB,web)

web-deps: deps-web
	$(WEB_DEPS)

# SOURCE_DATE_EPOCH: the time of the last commit, so that two clones build the same files.
web: web-deps
	export SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct 2>/dev/null || echo 0) && \
	    WEB_CACHE='$(WEB_CACHE)' cmake --preset web && \
	    cmake --build --preset web -j $(JOBS)
	@echo "The page: build/web/ (serve it as it is, e.g. python3 -m http.server -d build/web)"

# The Debian package for 64-bit ARM (arm64: a Raspberry Pi with Raspberry Pi OS, an ARM
# Chromebook's Linux), cross-built from the same sources with the arm64 preset
# (cmake/linux-aarch64.cmake) against Debian's own arm64 libraries, in a Debian system of its own
# (tools/arm64.sh, as root): build/arm64/SUITE/starquill_VERSION_arm64.deb. ARM64_SUITE is the
# Debian release it is for, by default the machine's own (bookworm, trixie or forky). The systems
# and downloads are kept in ARM64_CACHE, outside the clone; nothing is added to this machine's
# own dpkg or apt.
.PHONY: package-arm64 test-arm64 deps-arm64 deps-test-arm64
ARM64_SUITE ?= $(shell . /etc/os-release && echo $$VERSION_CODENAME)
ARM64_CACHE ?= /var/cache/starquill/arm64
# This machine's: debootstrap makes the systems, qemu-user-static runs the arm64 ones' programs,
# python3 runs the steps and finds the archive that apt reads (tools/debian_archive.py).
ARM64_PACKAGES := debootstrap qemu-user-static git python3
# The cross-build system's own packages (amd64): the cross compilers, qemu for the programs the
# build and CTest run, and what `make package` and the unit tests need besides the libraries.
ARM64_BUILD_PACKAGES := crossbuild-essential-arm64 qemu-user-static cmake make pkg-config dpkg-dev \
                        git ccache file libutfcpp-dev libcli11-dev googletest python3 lintian \
                        desktop-file-utils appstream fonts-dejavu-core fonts-liberation xvfb xauth
# Installed in it as :arm64, beside those: the libraries the game links, X11 for the tests' helper
# and Mesa for the tests that draw.
ARM64_LIBRARY_PACKAGES := libsfml-dev libsqlite3-dev libcsv-dev libx11-dev libgl1-mesa-dri
ARM64_ENV = $(SUDO) env ARM64_CACHE='$(ARM64_CACHE)' JOBS='$(JOBS)' \
    ARM64_BUILD_PACKAGES='$(ARM64_BUILD_PACKAGES)' ARM64_LIBRARY_PACKAGES='$(ARM64_LIBRARY_PACKAGES)' \
    $(foreach v,ARM64_MIRROR ARM64_STEPS ARM64_BUDGET,$(if $($(v)),$(v)='$($(v))'))

deps-arm64:
	$(call install_missing,$(ARM64_PACKAGES))

package-arm64: deps-arm64
	$(ARM64_ENV) tools/arm64.sh package $(ARM64_SUITE)

# The arm64 build proven as arm64 code under qemu-user (tools/test_arm64.py): on Debian 12 the
# package made, made again from a second clone and compared, the unit tests cross-built and run,
# and the package installed with apt in a clean arm64 system, played there in Xvfb and removed; on
# Debian 13 and testing the build against their SFML and its unit tests. ARM64_SUITES names the
# releases, the first of them the one installed; ARM64_STEPS some of the steps, e.g.
# make test-arm64 ARM64_SUITES=trixie ARM64_STEPS="buildsys unit". Each step's log is in
# build/arm64-tests/SUITE/STEP.log; ARM64_BUDGET (seconds) bounds the whole run.
ARM64_SUITES ?= bookworm trixie forky
# The X server, xdotool and ImageMagick drive the arm64 system's game from here; file reads its
# programs' architecture.
TEST_ARM64_PACKAGES := xvfb xauth xdotool x11-utils imagemagick python3 file

deps-test-arm64:
	$(call install_missing,$(TEST_ARM64_PACKAGES))

test-arm64: deps-arm64 deps-test-arm64
	$(ARM64_ENV) tools/test_arm64.py $(ARM64_SUITES)

# Every file of a release, from the commit checked out, in build/release-VERSION/ (tools/release.py,
# which says what each step makes): the six Debian packages from the clean systems of
# test-distros and the arm64 ones, the Windows installer, zip and manifests, the browser build's
# zip where there is one, the source tarball, the signed SHA256SUMS and the apt repository with
# its keyring package. RELEASE_KEY is the fingerprint of the signing key in your own keyring;
# it refuses a work tree with changes or a commit without its version's tag unless RELEASE_TRIAL=1.
# RELEASE_REPO names the published repository, whose packages the new one keeps (by default the
# newest earlier build/release-*/apt). docs/releasing.md says how a release is published.
.PHONY: release test-release deps-release deps-test-release
# apt-ftparchive (apt-utils) makes the repository, gnupg (gpg, gpgv) signs and checks, dpkg-deb
# builds the keyring package, lintian checks it, git archives the source, xz-utils compresses.
RELEASE_PACKAGES := apt-utils gnupg gpgv dpkg-dev lintian git xz-utils python3
RELEASE_ENV = $(foreach v,RELEASE_KEY RELEASE_KEYRING_KEYS RELEASE_TRIAL RELEASE_URL RELEASE_REPO RELEASE_REPO_KEYRING RELEASE_STEPS RELEASE_BUDGET,$(if $($(v)),$(v)='$($(v))'))

deps-release:
	$(call install_missing,$(RELEASE_PACKAGES))

release: deps-release deps-distros deps-arm64 deps-windows
	env JOBS='$(JOBS)' DISTROS_CACHE='$(DISTROS_CACHE)' ARM64_CACHE='$(ARM64_CACHE)' $(RELEASE_ENV) tools/release.py

# A trial release served on 127.0.0.1 and installed, played, upgraded, tampered with and removed in
# the clean systems that test-distros and test-arm64 keep, with the packages they made
# (tools/test_release.py): run it after them. RELEASE_SYSTEMS names some of the systems
# (bookworm trixie forky bookworm-arm64), RELEASE_STEPS some of the steps, RELEASE_PIUPARTS the
# suites piuparts runs on (bookworm), RELEASE_LEAVE_OUT=SYSTEM:STEP one system's steps to leave out.
# Each step's log is in build/test-release/logs/.
RELEASE_SYSTEMS ?= bookworm trixie forky bookworm-arm64
# piuparts runs Debian's install, upgrade and purge test; the X server, xdotool and ImageMagick
# play the installed game from here, as in test-arm64.
TEST_RELEASE_PACKAGES := $(RELEASE_PACKAGES) piuparts qemu-user-static xvfb xauth xdotool x11-utils imagemagick file

deps-test-release:
	$(call install_missing,$(TEST_RELEASE_PACKAGES))

test-release: deps-test-release
	$(SUDO) env DISTROS_CACHE='$(DISTROS_CACHE)' ARM64_CACHE='$(ARM64_CACHE)' \
	    $(foreach v,RELEASE_STEPS RELEASE_PIUPARTS RELEASE_BUDGET RELEASE_LEAVE_OUT DISTROS_MIRROR,$(if $($(v)),$(v)='$($(v))')) \
	    tools/test_release.py $(RELEASE_SYSTEMS)

# The browser build proven in Debian's chromium, headless, driven through chromium-driver and
# Selenium (tools/test_web.py): `make web`, then the page played as a player does, served on
# 127.0.0.1 by Python's static server: whole games, the storage across browser restarts, lists
# opened in the page, a reload with the server gone, and its frames beside the desktop game's
# (the debug build's, under Xvfb). Each step's log and the screenshots are in build/web-tests/;
# WEB_TESTS names some of the steps, e.g. make test-web WEB_TESTS="build offline".
.PHONY: test-web deps-test-web bench-web
# Debian's python3 with python3-selenium drives chromium; Xvfb, xdotool and ImageMagick run and
# read the desktop game for the frames' comparison, and ImageMagick reads the page's screenshots.
# webkit2gtk-driver (WebKitWebDriver, with its MiniBrowser) and firefox-esr are the other engines.
# The browser build's icons are made with ImageMagick too.
TEST_WEB_PACKAGES := chromium chromium-driver python3 python3-selenium xvfb xauth xfonts-base xdotool \
                     x11-utils imagemagick libgl1-mesa-dri cmake webkit2gtk-driver firefox-esr
# bench/web.py compresses each file as a static server would: gzip, and brotli (Debian's brotli).
BENCH_WEB_PACKAGES := chromium chromium-driver python3 python3-selenium gzip brotli

deps-test-web:
	$(call install_missing,$(TEST_WEB_PACKAGES))

test-web: deps-test-web
	JOBS='$(JOBS)' tools/test_web.py $(WEB_TESTS)

# The figures of the browser build (bench/web.py, into docs/performance.md by hand): the bytes of a
# first visit as a static server compresses them, each file's size, the time from loading the page
# to its first frame that is not black and the frames a second, in headless chromium.
# BENCH_WEB_RUNS is how many loads the time to the first frame is the median of.
BENCH_WEB_RUNS ?= 7

bench-web: deps-test-web
	$(call install_missing,$(BENCH_WEB_PACKAGES))
	$(MAKE) -s web JOBS='$(JOBS)'
	/usr/bin/python3 bench/web.py --runs $(BENCH_WEB_RUNS) build/web
