# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# The builds below are make's own children (cmake --build runs make), which
# would each announce the folder they enter.
MAKEFLAGS += --no-print-directory

# A tree is configured when it is first made, or when ZORVIK_PROFILE names a
# profile for it; after that its build configures it again by itself whenever
# a CMake input changes, so an unchanged tree starts building at once.
# `make configure` always configures. Finished targets go unannounced.
CMAKE_CONFIGURE = cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
configure_once = if [ ! -f $(1)/CMakeCache.txt ] || [ -n "$${ZORVIK_PROFILE:-}" ] \
	|| ! grep -q '^CMAKE_TARGET_MESSAGES:.*=OFF' $(1)/CMakeCache.txt; then $(call CMAKE_CONFIGURE,$(1)); fi

# How many tests ctest runs at once: the cores' idle share and the free memory
# bound it (scripts/test-jobs.mjs), so that a machine busy with other builds
# runs the suite slower rather than into its tests' time limits.
TEST_JOBS ?= $(shell node scripts/test-jobs.mjs 2>/dev/null || echo 1)

.PHONY: deps deps-native configure build run install deb test-deb test test-native test-web test-web-tz test-browser test-emulator \
	test-sanitize fuzz-build fuzz test-fuzz-short

deps:
	@scripts/install-deps.sh

# What the native trees alone need (the sanitizer and fuzz builds).
deps-native:
	@scripts/install-deps.sh --native

configure: deps
	@$(call CMAKE_CONFIGURE,$(BUILD))

build: deps
	@$(call configure_once,$(BUILD))
	@cmake --build $(BUILD) -j $(JOBS)

# An unchanged program starts at once (scripts/program-is-built.sh).
run: deps
	@scripts/program-is-built.sh $(BUILD)/zorvik || $(MAKE) build
	@scripts/run.sh $(BUILD)

# Installs the desktop program for the current user (~/.local/bin, the desktop
# entry and the zorvik:// link handler).
install: build
	@scripts/install-user.sh $(BUILD)/zorvik

# The Debian package of the release tree (packaging/CMakeLists.txt), built with
# CPack; lintian and appstreamcli check it, and any error of theirs fails.
deb: build
	@rm -f $(BUILD)/zorvik_*.deb
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@appstreamcli validate --no-net packaging/com.zorvik.desktop.metainfo.xml >/dev/null
	@lintian --fail-on error $(BUILD)/zorvik_*.deb

# What the package holds and what it depends on.
test-deb: deb
	@tests/desktop/with_display.sh tests/package/deb_test.sh $(BUILD)/zorvik_*.deb

test: build test-native test-web test-web-tz test-browser test-emulator test-sanitize test-fuzz-short test-deb test-e2e bench-short

test-native: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)

test-web: deps
	@cd web && npx vitest run

# Due dates name calendar dates, so the date and task-store tests run once east
# and once west of UTC as well.
TZ_SUITES = src/lib/dates src/stores/task-store src/features/quick-add
test-web-tz: deps
	@cd web && TZ=Asia/Taipei npx vitest run $(TZ_SUITES) && TZ=America/New_York npx vitest run $(TZ_SUITES)

# The built page in headless Chromium with a fake shell (web/e2e/README.md).
test-browser: deps
	@cd web && npx vitest run --config e2e/vitest.config.ts

# The local stand-in for Google Tasks and the web service (emulator/README.md).
test-emulator: deps
	@cd emulator && npm test --silent

# The native suite once more, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the test that caused it.
SANITIZE_BUILD ?= build-asan
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tests/ubsan.supp
test-sanitize: deps-native
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVIK_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(TEST_JOBS)

# libFuzzer targets (fuzz/): `make fuzz` runs each for FUZZ_SECONDS and keeps
# the grown corpora in $(FUZZ_BUILD)/work; make test runs each for a few
# seconds so that the targets never rot.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SHORT_SECONDS ?= 5
fuzz-build: deps-native
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVIK_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(CURDIR)/$(FUZZ_BUILD)/work

test-fuzz-short: fuzz-build
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SHORT_SECONDS)

# End-to-end roads and benchmarks (tests/e2e/README.md) run the program built for
# the development profile, whose page talks to the emulator on loopback. Each run
# starts its own emulator on a free port and its own X server, so runs from
# several checkouts on one machine go side by side.
E2E_BUILD ?= build-e2e
.PHONY: build-e2e test-e2e bench bench-short bench-page bench-memory bench-tools try
build-e2e: deps
	@if [ ! -f $(E2E_BUILD)/CMakeCache.txt ] || ! grep -qx 'ZORVIK_PROFILE:STRING=development' $(E2E_BUILD)/CMakeCache.txt \
		|| ! grep -q '^CMAKE_TARGET_MESSAGES:.*=OFF' $(E2E_BUILD)/CMakeCache.txt; then \
		ZORVIK_PROFILE=development $(call CMAKE_CONFIGURE,$(E2E_BUILD)); fi
	@cmake --build $(E2E_BUILD) -j $(JOBS) --target zorvik x11_close_request engine_floor
	@# A second call: the first one regenerates a tree made before a target was added.
	@cmake --build $(E2E_BUILD) -j $(JOBS) --target x11_first_frame

test-e2e: build-e2e
	@tests/desktop/with_display.sh env ZORVIK_BINARY=$(CURDIR)/$(E2E_BUILD)/zorvik node --test --test-concurrency=1 tests/e2e/*.test.mjs

# The built interface that the Chromium page of the benchmarks loads.
bench-page: deps
	@cd web && ZORVIK_PROFILE=development npx vite build --logLevel warn --outDir $(CURDIR)/$(E2E_BUILD)/bench-web --emptyOutDir

# The bench's own pieces beside the program: the engine floor and the library
# that adds the bench's observer script to the program's pages.
bench-tools: build-e2e
	@cmake --build $(E2E_BUILD) -j $(JOBS) --target engine_floor page_script_preload

BENCH_ARGS = --program $(CURDIR)/$(E2E_BUILD)/zorvik --floor $(CURDIR)/$(E2E_BUILD)/bench/engine_floor \
	--preload $(CURDIR)/$(E2E_BUILD)/bench/page_script_preload.so --page $(CURDIR)/$(E2E_BUILD)/bench-web

# Exits non-zero when a target is missed (the figures say which).
bench: bench-tools bench-page
	@tests/desktop/with_display.sh node bench/bench.mjs --strict $(BENCH_ARGS)

# One quick run of every measurement, to keep the benchmarks working: it fails
# when a measurement cannot be taken, never for a figure.
bench-short: bench-tools bench-page
	@tests/desktop/with_display.sh node bench/bench.mjs --short $(BENCH_ARGS)

# Where the program's memory goes: each process's PSS by kind of mapping at
# each stage of the benchmark's run (bench/memory.mjs), medians of 3 runs.
bench-memory: build-e2e
	@tests/desktop/with_display.sh node bench/memory.mjs --program $(CURDIR)/$(E2E_BUILD)/zorvik

# The whole program on this machine without a Google account: the development
# build against the emulator with sample lists (scripts/try.mjs).
try: deps
	@scripts/program-is-built.sh $(E2E_BUILD)/zorvik || $(MAKE) build-e2e
	@scripts/try.mjs $(CURDIR)/$(E2E_BUILD)/zorvik
