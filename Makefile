# Thin wrapper over the CMake presets; everything real lives in CMake.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test

run:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	mkdir -p logbook-data
	cd logbook-data && ../build/release/bin/mklogbook

test:
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)
