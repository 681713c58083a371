# The README's commands. Thin wrapper over CMake and ctest.
BUILD_DIR ?= build
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_TIME ?= 60
JOBS ?= $(shell nproc)

.PHONY: all deps build test tsan demo bench fuzz lint clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

# A test that hangs (a deadlock in a threaded test, a child that never ends) fails after 10 minutes.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600

# The threaded pipelines under ThreadSanitizer.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(JOBS)
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -L tsan --timeout 600

# The reader's libFuzzer targets (clang, AddressSanitizer), each run for FUZZ_TIME seconds over a
# corpus kept in the build directory; the content-pack target starts from generated seeds.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKIV_FUZZ=ON -DKIV_TESTS=OFF -DKIV_SANITIZE=address,undefined
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_records fuzz_content_pack make_seeds
	mkdir -p $(FUZZ_DIR)/corpus/records $(FUZZ_DIR)/corpus/content_pack
	$(FUZZ_DIR)/velmor/fuzz/make_seeds $(FUZZ_DIR)/corpus/content_pack
	$(FUZZ_DIR)/velmor/fuzz/fuzz_records -max_total_time=$(FUZZ_TIME) $(FUZZ_DIR)/corpus/records
	$(FUZZ_DIR)/velmor/fuzz/fuzz_content_pack -max_total_time=$(FUZZ_TIME) -rss_limit_mb=4096 \
	  $(FUZZ_DIR)/corpus/content_pack

# The style the tools hold: layout by .clang-format, constant names by .clang-tidy. Only the naming
# check fails the target: clang 14 refuses some C++20 that g++ builds.
lint:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	git ls-files '*.cpp' '*.hpp' | xargs clang-format-14 --dry-run --Werror
	run-clang-tidy-14 -j $(JOBS) -p $(BUILD_DIR) -quiet $(CURDIR)/ 2>&1 | sed 's/\x1b\[[0-9;]*m//g' \
	  >$(BUILD_DIR)/lint.log || true
	! grep -A3 'readability-identifier-naming' $(BUILD_DIR)/lint.log

demo: build
	scripts/demo $(BUILD_DIR)

bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF
	cmake --build build-release -j $(JOBS)
	bench/run build-release

clean:
	rm -rf $(BUILD_DIR) $(TSAN_DIR) build-release
