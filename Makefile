# Quick start: `make run` builds and starts the program, `make test` builds and runs every test.
# Each target first makes sure that the Debian packages it needs are there (scripts/deps.sh).
#
#   make run       the program alone (no tests), started in run/
#   make test      every test, in build/, under the sanitizers in build-sanitize/, on the
#                  installed files and the package in build-package/, each fuzz target
#                  once over its seeds in build-fuzz/, and the site of build-web/ in a browser
#   make fuzz      each fuzz target for FUZZ_SECONDS (60) seconds
#   make build     everything build/ has (the tests too when GoogleTest is installed)
#   make bench     the figures
#   make install   into $(DESTDIR)$(PREFIX), /usr/local unless PREFIX says otherwise
#   make package   build-package/kestrun_VERSION_ARCH.deb, installing into /usr
#   make web       the site of the program in a web browser, in build-web/site/
#   make serve     serves that site on http://localhost:$(PORT)/ (8080)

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
PORT ?= 8080
# The browser build: emscripten's tools, with the Node.js modules of Debian's packages.
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs
WEB_ARGS = -DCMAKE_BUILD_TYPE=Release -DKESTRUN_HOST_BUILD=$(CURDIR)/build $(CMAKE_FLAGS)

# $(call configure,DIR,CMAKE-ARGUMENTS): configures DIR quietly (again, it takes a moment);
# CMake's output stays in DIR/configure.log and is shown only when configuring fails.
configure = mkdir -p $(1) && { test -f $(1)/CMakeCache.txt || echo "Configuring $(1)/"; } && \
  { cmake -S . -B $(1) $(2) >$(1)/configure.log 2>&1 || \
    { cat $(1)/configure.log; echo "Configuring $(1)/ failed"; exit 1; }; }
ctest = cd $(1) && $(2) ctest --output-on-failure --progress -j $(JOBS) $(3)

.PHONY: all run build test test-plain test-sanitize test-package test-fuzz test-web fuzz bench install \
  package deps-program deps-package deps-test clean web serve deps-web

all: build

deps-program:
	@scripts/deps.sh program
deps-package:
	@scripts/deps.sh package
deps-test:
	@scripts/deps.sh test
deps-web:
	@scripts/deps.sh web

run: deps-program
	@$(call configure,build,$(BUILD_ARGS))
	@cmake --build build -j $(JOBS) --target kestrun_program
	@scripts/run.sh

build: deps-program
	@$(call configure,build,$(BUILD_ARGS))
	@cmake --build build -j $(JOBS)

test: deps-test
	@$(MAKE) test-plain test-sanitize test-package test-fuzz test-web

test-plain: deps-test
	@$(call configure,build,$(BUILD_ARGS) -DKESTRUN_TESTS=ON $(CHECK_ARGS))
	@cmake --build build -j $(JOBS)
	@$(call ctest,build,,-LE web)

test-sanitize: deps-test
	@$(call configure,build-sanitize,$(SANITIZE_ARGS))
	@cmake --build build-sanitize -j $(JOBS)
	@$(call ctest,build-sanitize,$(SANITIZER_OPTIONS))

test-package: deps-test
	@$(call configure,build-package,$(PACKAGE_ARGS) $(CHECK_ARGS))
	@cmake --build build-package -j $(JOBS) --target kestrun_program
	@$(call ctest,build-package)

# The site in headless Chromium: built by `make web`, tested by the browser tests of build/.
test-web: deps-test
	@$(MAKE) web CMAKE_FLAGS="$(CMAKE_FLAGS) $(CHECK_ARGS)"
	@$(call configure,build,$(BUILD_ARGS) -DKESTRUN_TESTS=ON $(CHECK_ARGS))
	@cmake --build build -j $(JOBS) --target kestrun_web_tests
	@$(call ctest,build,,-L web)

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

# The site: the native build's tools first (the font converter, the fonts' measures), then
# the program compiled by emscripten into build-web/.
web: deps-web
	@$(call configure,build,$(BUILD_ARGS))
	@cmake --build build -j $(JOBS) --target kestrun_font_gen kestrun_web_font_metrics
	@mkdir -p build-web && { test -f build-web/CMakeCache.txt || echo "Configuring build-web/"; } && \
	  { $(EMSCRIPTEN_ENV) emcmake cmake -S . -B build-web $(WEB_ARGS) >build-web/configure.log 2>&1 || \
	    { cat build-web/configure.log; echo "Configuring build-web/ failed"; exit 1; }; }
	@$(EMSCRIPTEN_ENV) cmake --build build-web -j $(JOBS)
	@echo "The site is in build-web/site/"

serve: web
	@echo "Serving build-web/site/ on http://localhost:$(PORT)/ (Ctrl-C ends it)"
	@python3 -m http.server --bind 127.0.0.1 --directory build-web/site $(PORT)

clean:
	rm -rf build build-sanitize build-package build-fuzz build-web
