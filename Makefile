# The two commands of the README are the contract: `make run` and `make test`.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
# Compiler-cache keys relative to the checkout, so another clone of the same
# sources (a CI checkout, a second work tree) reuses the cached objects.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: setup run tour test bench build-release configure-test build-test build-bench clean

setup:
	@scripts/setup

build-release: setup
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

# `make run` plays the game in a window when there is a display (the real
# clock, sound, the mouse as the finger), and the scripted tour headless when
# there is none; `make tour` plays the scripted tour headless anywhere.
# `make run ROOM=ToyRoom` (or `make tour ROOM=ToyRoom`) plays one room of the
# building alone.
run: build-release
	@VELMO_ROOM=$(ROOM) scripts/run-game build/release

tour: build-release
	@VELMO_ROOM=$(ROOM) VELMO_TOUR=1 scripts/run-game build/release

# The sanitized test build, also instrumented for libFuzzer so that the fuzz
# targets link the same objects (scripts/fuzz uses it too). It is clang's:
# a folder configured with another compiler is made anew.
# The engine's libraries compile in source batches (VELMO_SOURCE_BATCHES),
# which halves a full build; `make test VELMO_SOURCE_BATCHES=OFF` compiles
# them file by file, for quicker rebuilds while editing one engine file.
# Its engine libraries are shared objects (VELMO_SHARED_LIBS): some eighty
# test and fuzz programs share one copy of the sanitized engine on disk
# instead of each linking its own (2 GB for the whole folder, not 15).
TEST_BUILD ?= build/test
VELMO_SOURCE_BATCHES ?= ON
VELMO_TEST_BATCHES ?= $(VELMO_SOURCE_BATCHES)
TEST_CONFIG := -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
	-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	-DVELMO_SANITIZE=ON -DVELMO_FUZZ=ON -DVELMO_BUILD_TESTS=ON -DVELMO_SOURCE_BATCHES=$(VELMO_SOURCE_BATCHES) -DVELMO_TEST_BATCHES=$(VELMO_TEST_BATCHES) \
	-DVELMO_SHARED_LIBS=ON

configure-test: setup
	@if [ -f $(TEST_BUILD)/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$$' $(TEST_BUILD)/CMakeCache.txt; then \
		echo "make: $(TEST_BUILD) was configured with another compiler; configuring it anew"; rm -rf $(TEST_BUILD); fi
	@cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) $(TEST_CONFIG) >/dev/null

build-test: configure-test
	@cmake --build $(TEST_BUILD) -j $(JOBS)

# The sanitizer options reach the players and tools the tests start too
# (tests/Support/ChildSanitizer.h). AddressSanitizer keeps its defaults:
# measured side by side under the same load, 5-frame allocation stacks
# (malloc_context_size=5) saved 0-3% of a sanitized play's processor time
# and a 64 MB quarantine about a third of its system time (1-2% in
# all), too little to trade the reports' full stacks or freed memory watched
# longer; detect_stack_use_after_return is already off by default.
test: build-test
	@cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest -j $(JOBS) --output-on-failure --timeout 600 || { cd $(CURDIR) && scripts/test-failures $(TEST_BUILD); exit 1; }

build-bench: setup
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)

bench: build-bench
	@scripts/run-benchmarks build/bench

clean:
	rm -rf build
