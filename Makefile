# The two commands of the README: `make run` starts the studio, `make test` installs what is
# missing, builds and runs every test (with AddressSanitizer and UBSan, and the threaded layers'
# tests once more with ThreadSanitizer).

BUILD_DIR      ?= build
TEST_BUILD_DIR ?= build-test
TSAN_BUILD_DIR ?= build-tsan
JOBS           ?= $(shell nproc)
CMAKE_FLAGS    ?=

export ASAN_OPTIONS  ?= detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS  ?= suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1

SCREENSHOT_DIR ?= $(CURDIR)/screenshots

.PHONY: run test test-asan test-tsan build build-test build-tsan setup bench screenshots package clean

setup:
	@scripts/setup

build: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRAVELO_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	$(BUILD_DIR)/app/pravelo

build-test: setup
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRAVELO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(TEST_BUILD_DIR) --parallel $(JOBS)

build-tsan: setup
	cmake -S . -B $(TSAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRAVELO_TSAN=ON -DPRAVELO_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD_DIR) --parallel $(JOBS) --target pravelo_media_tests pravelo_devices_tests pravelo_camerasettings_tests pravelo_output_mixer_tests pravelo_output_material_tests pravelo_output_hub_tests pravelo_output_jobs_tests

test-asan: build-test
	ctest --test-dir $(TEST_BUILD_DIR) --output-on-failure --parallel $(JOBS)

# The media, devices, camera settings, mixer, material, output hub and output jobs tests once more
# under ThreadSanitizer.
test-tsan: build-tsan
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(TSAN_BUILD_DIR) --output-on-failure --parallel $(JOBS)

test: test-asan test-tsan

# The Debian package of the Release build: $(BUILD_DIR)/pravelo_<version>_amd64.deb, checked by
# lintian: an error or a warning fails the target; its informational notes are listed.
package: build
	rm -f $(BUILD_DIR)/pravelo_*.deb
	cd $(BUILD_DIR) && cpack -G DEB
	lintian --fail-on error,warning --display-info $(BUILD_DIR)/pravelo_*.deb

# Only the benchmark programs: the build also leaves pravelo_bench_*_autogen folders there.
bench: build
	@for b in $(BUILD_DIR)/bench/pravelo_bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; "$$b" || exit 1; \
	done

# Pictures of the screens for a person to look at: the tests that only take pictures, with
# PRAVELO_SCREENSHOT_DIR set (in `make test` they skip).
screenshots: build-test
	@mkdir -p $(SCREENSHOT_DIR)
	@for t in $(TEST_BUILD_DIR)/tests/pravelo_*_tests; do \
	  [ -f "$$t" ] && [ -x "$$t" ] || continue; \
	  PRAVELO_SCREENSHOT_DIR=$(SCREENSHOT_DIR) "$$t" --gtest_filter='*Screenshot*' || exit 1; \
	done
	@echo "screenshots: $(SCREENSHOT_DIR)"

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(TSAN_BUILD_DIR)
