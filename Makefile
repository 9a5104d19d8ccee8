# Thin wrapper over the CMake presets; everything real lives in CMake.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test bench

run:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	mkdir -p logbook-data
	cd logbook-data && ../build/release/bin/mklogbook

test:
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

# The benchmark against SQLite (Release build). BENCH_ARGS=--large adds 1,000,000 records.
bench:
	dpkg -s libsqlite3-dev >/dev/null 2>&1 || \
	  (apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q libsqlite3-dev)
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target logbook-bench
	./build/release/bin/logbook-bench $(BENCH_ARGS)
