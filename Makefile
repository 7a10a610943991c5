# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-native test-web test-web-tz test-browser test-emulator

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

test: build test-native test-web test-web-tz test-browser test-emulator

test-native: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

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
