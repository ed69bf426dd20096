# Quick start: `make run` builds and starts the program, `make test` builds and runs every test.
# Each target first makes sure that the Debian packages it needs are there (scripts/deps.sh).
#
#   make run       the program alone (no tests), started in run/
#   make test      every test, in build/, under the sanitizers in build-sanitize/, on the
#                  installed files and the package in build-package/, and each fuzz target
#                  once over its seeds in build-fuzz/
#   make fuzz      each fuzz target for FUZZ_SECONDS (60) seconds
#   make build     everything build/ has (the tests too when GoogleTest is installed)
#   make bench     the figures
#   make install   into $(DESTDIR)$(PREFIX), /usr/local unless PREFIX says otherwise
#   make package   build-package/kestrun_VERSION_ARCH.deb, installing into /usr

MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
DESTDIR ?=
CMAKE_FLAGS ?=

BUILD_ARGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
# Warnings are errors in the builds that check the project (make test, make fuzz, CI), not in
# a user's build.
CHECK_ARGS = -DKESTRUN_WERROR=ON
SANITIZE_ARGS = -DCMAKE_BUILD_TYPE=Debug -DKESTRUN_SANITIZE=ON -DKESTRUN_TESTS=ON $(CHECK_ARGS) \
  $(CMAKE_FLAGS)
PACKAGE_ARGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=/usr -DKESTRUN_TESTS=OFF \
  -DKESTRUN_PACKAGE_TESTS=ON -DKESTRUN_DEBIAN_FLAGS=ON $(CMAKE_FLAGS)
FUZZ_ARGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKESTRUN_FUZZ=ON \
  -DKESTRUN_TESTS=OFF $(CHECK_ARGS) $(CMAKE_FLAGS)
SANITIZER_OPTIONS = ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1
FUZZ_SECONDS ?= 60

# $(call configure,DIR,CMAKE-ARGUMENTS): configures DIR quietly (again, it takes a moment);
# CMake's output stays in DIR/configure.log and is shown only when configuring fails.
configure = mkdir -p $(1) && { test -f $(1)/CMakeCache.txt || echo "Configuring $(1)/"; } && \
  { cmake -S . -B $(1) $(2) >$(1)/configure.log 2>&1 || \
    { cat $(1)/configure.log; echo "Configuring $(1)/ failed"; exit 1; }; }
ctest = cd $(1) && $(2) ctest --output-on-failure --progress -j $(JOBS)

.PHONY: all run build test test-plain test-sanitize test-package test-fuzz fuzz bench install \
  package deps-program deps-package deps-test clean

all: build

deps-program:
	@scripts/deps.sh program
deps-package:
	@scripts/deps.sh package
deps-test:
	@scripts/deps.sh test

run: deps-program
	@$(call configure,build,$(BUILD_ARGS))
	@cmake --build build -j $(JOBS) --target kestrun_program
	@scripts/run.sh

build: deps-program
	@$(call configure,build,$(BUILD_ARGS))
	@cmake --build build -j $(JOBS)

test: deps-test
	@$(MAKE) test-plain test-sanitize test-package test-fuzz

test-plain: deps-test
	@$(call configure,build,$(BUILD_ARGS) -DKESTRUN_TESTS=ON $(CHECK_ARGS))
	@cmake --build build -j $(JOBS)
	@$(call ctest,build)

test-sanitize: deps-test
	@$(call configure,build-sanitize,$(SANITIZE_ARGS))
	@cmake --build build-sanitize -j $(JOBS)
	@$(call ctest,build-sanitize,$(SANITIZER_OPTIONS))

test-package: deps-test
	@$(call configure,build-package,$(PACKAGE_ARGS) $(CHECK_ARGS))
	@cmake --build build-package -j $(JOBS) --target kestrun_program
	@$(call ctest,build-package)

# The libFuzzer targets, built by Clang with their sanitizers in build-fuzz/: each once over
# its seed corpus, where Clang and its libFuzzer runtime are installed.
test-fuzz: deps-test
	@if scripts/fuzz.sh --available; then \
	  $(call configure,build-fuzz,$(FUZZ_ARGS)) && cmake --build build-fuzz -j $(JOBS) --target kestrun_fuzz_targets && \
	  $(call ctest,build-fuzz); \
	else \
	  echo "clang++ with libFuzzer is not installed: the fuzz targets are not run"; \
	fi

# Each fuzz target for FUZZ_SECONDS seconds (FUZZ_PARALLEL of them at a time).
fuzz: deps-test
	@$(call configure,build-fuzz,$(FUZZ_ARGS))
	@cmake --build build-fuzz -j $(JOBS) --target kestrun_fuzz_targets
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh

bench: deps-program
	@$(call configure,build,$(BUILD_ARGS))
	@cmake --build build -j $(JOBS) --target bench

install: deps-program
	@$(call configure,build,$(BUILD_ARGS))
	@cmake --build build -j $(JOBS) --target kestrun_program
	@DESTDIR="$(DESTDIR)" cmake --install build

package: deps-package
	@$(call configure,build-package,$(PACKAGE_ARGS))
	@cmake --build build-package -j $(JOBS) --target kestrun_program
	@cd build-package && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@sed -n 's/^CPack: - package: \(.*\) generated\.$$/Package: \1/p' build-package/cpack.log

clean:
	rm -rf build build-sanitize build-package build-fuzz
