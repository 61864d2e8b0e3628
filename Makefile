# make run    build and play (installs what it needs)
# make test   build and pass every test, the windowed ones under Xvfb included
# make bench  the benchmarks
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan

.PHONY: run test bench build deps-run deps-test deps-bench clean data

run: deps-run build
	./$(BUILD)/zentrovar

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_TESTS=ON
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS) -LE 'e2e|data'
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps-bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bench/run.sh $(BUILD)

data:
	/usr/bin/python3 tools/gen_sounds.py

deps-run:
	@tools/install-deps.sh run
deps-test:
	@tools/install-deps.sh test
deps-bench:
	@tools/install-deps.sh bench

clean:
	rm -rf $(BUILD) $(ASAN)
