# make run            build the game (only the game) and play
# make test           build and pass every test, the windowed ones under Xvfb
#                     included, in the plain build and under AddressSanitizer
#                     and UBSan (the sanitizer build skips only the data check)
# make bench          the benchmarks; UPDATE=1 also rewrites docs/benchmarks.md
# make data           makes every sound in data/ anew (tools/gen_sounds.py)
# Each installs the Debian packages it needs (tools/install-deps.sh).
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan
UPDATE ?=

.PHONY: run test bench build deps-run deps-test deps-bench deps-data clean data

run: deps-run build
	./$(BUILD)/zentrovar

# The tests stay out of this build even when GoogleTest is installed or an
# earlier `make test` asked for them.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=OFF -DZV_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target zentrovar

test: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=ON -DZV_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_TESTS=ON -DZV_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS) -LE data
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps-bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=OFF -DZV_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	UPDATE=$(UPDATE) bench/run.sh $(BUILD)

data: deps-data
	/usr/bin/python3 tools/gen_sounds.py

deps-run:
	@tools/install-deps.sh run
deps-test:
	@tools/install-deps.sh test
deps-bench:
	@tools/install-deps.sh bench
deps-data:
	@tools/install-deps.sh data

clean:
	rm -rf $(BUILD) $(ASAN)
