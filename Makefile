# Quick start: `make run` builds and starts the program, `make test` builds and runs every test.

MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

FUZZ_SECONDS ?= 60

.PHONY: all build build-sanitize build-fuzz run test test-plain test-sanitize test-fuzz fuzz bench deps-build deps-test clean

all: build

deps-build:
	@scripts/deps.sh build

deps-test:
	@scripts/deps.sh test

build: deps-build
	@cmake -S . -B build $(CMAKE_FLAGS) -DKESTRUN_WERROR=ON >build-configure.log 2>&1 || { cat build-configure.log; exit 1; }
	@rm -f build-configure.log
	@cmake --build build -j $(JOBS)

build-sanitize: deps-build
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKESTRUN_WERROR=ON -DKESTRUN_SANITIZE=ON >build-configure.log 2>&1 || { cat build-configure.log; exit 1; }
	@rm -f build-configure.log
	@cmake --build build-sanitize -j $(JOBS)

# The libFuzzer targets, built by Clang with their sanitizers in a folder of their own.
build-fuzz: deps-test
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKESTRUN_FUZZ=ON -DKESTRUN_TESTS=OFF -DKESTRUN_WERROR=ON >build-configure.log 2>&1 || { cat build-configure.log; exit 1; }
	@rm -f build-configure.log
	@cmake --build build-fuzz -j $(JOBS)

run: build
	@scripts/run.sh

test: deps-test
	@$(MAKE) --no-print-directory test-plain test-sanitize test-fuzz

test-plain: build
	@cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Every fuzz target once over its seed corpus, where Clang with libFuzzer is installed.
test-fuzz:
	@if scripts/fuzz.sh --available; then \
	  $(MAKE) --no-print-directory build-fuzz && cd build-fuzz && ctest --output-on-failure -j $(JOBS); \
	else \
	  echo "clang++ with libFuzzer is not installed: the fuzz targets are not run"; \
	fi

# Each fuzz target for FUZZ_SECONDS seconds (FUZZ_PARALLEL at a time).
fuzz: build-fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh

bench: build
	@scripts/bench.sh

clean:
	rm -rf build build-sanitize build-fuzz
