# The two commands of the README are the contract: `make run` and `make test`.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
# Compiler-cache keys relative to the checkout, so another clone of the same
# sources (a CI checkout, a second work tree) reuses the cached objects.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: setup run test bench build-release build-test build-bench clean

setup:
	@scripts/setup

build-release: setup
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

run: build-release
	@scripts/run-game build/release

build-test: setup
	@cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DVELMO_SANITIZE=ON -DVELMO_BUILD_TESTS=ON >/dev/null
	@cmake --build build/test -j $(JOBS)

test: build-test
	@cd build/test && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest -j $(JOBS) --output-on-failure --timeout 600 || { cd ../.. && scripts/test-failures build/test; exit 1; }

build-bench: setup
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)

bench: build-bench
	@scripts/run-benchmarks build/bench

clean:
	rm -rf build
