# Front door over CMake + Ninja. `make demo` and `make test` install what the
# machine lacks, configure, build and run.
# Parallel build and test jobs: `make test JOBS=2` on a smaller or busy machine.
JOBS ?= $(shell nproc)

.PHONY: deps demo test release bench bench-around tsan fuzz clean

# Everything the tests, benchmarks and tools use.
deps:
	@bash scripts/install-deps.sh

# The release build and the demo need only the build's own packages.
release:
	@bash scripts/install-deps.sh demo
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDDS_C_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)

demo: release
	bash scripts/demo.sh build/release/examples

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDDS_C_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build/test --output-on-failure -j $(JOBS)

# ThreadSanitizer build of the tests, for local runs on the threaded parts.
tsan: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDDS_C_TSAN=ON
	cmake --build build/tsan -j $(JOBS)
	ctest --test-dir build/tsan --output-on-failure -j $(JOBS)

# The speed figures beside this machine's floors and the targets, in one
# table (docs/benchmarks.md); the programs' JSON and logs in build/bench/results.
bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDDS_C_BUILD_TESTS=OFF -DDDS_C_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@command -v python3 >/dev/null || { echo "make bench: python3 prints the table and is not installed"; exit 1; }
	python3 scripts/bench-table.py --build build/bench
	python3 scripts/bench-around.py --build build/bench --idle-s $(IDLE_S)

# Around the data path alone (discovery at scale, idle cost, memory per
# entity), beside the other C implementation; IDLE_S=30 for the full idle
# window.
IDLE_S ?= 5
bench-around: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDDS_C_BUILD_TESTS=OFF -DDDS_C_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	python3 scripts/bench-around.py --build build/bench --idle-s $(IDLE_S)

# libFuzzer build (clang) of the fuzz targets, each run FUZZ_TIME seconds.
FUZZ_TIME ?= 60
fuzz:
	@bash scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDDS_C_FUZZ=ON -DDDS_C_BUILD_TESTS=OFF
	cmake --build build/fuzz -j $(JOBS)
	FUZZ_TIME=$(FUZZ_TIME) bash fuzz/run.sh

clean:
	rm -rf build
