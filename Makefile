# Quick start: `make run` builds and starts the program, `make test` builds and runs every test.

MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all build build-sanitize run test test-plain test-sanitize bench deps-build deps-test clean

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

run: build
	@scripts/run.sh

test: deps-test
	@$(MAKE) --no-print-directory test-plain test-sanitize

test-plain: build
	@cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/bench.sh

clean:
	rm -rf build build-sanitize
