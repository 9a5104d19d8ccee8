# Thin wrapper over the CMake presets; everything real lives in CMake.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test package bench bench-recovery bench-adif bench-screen bench-station fuzz

# Installs those of the Debian packages named that the machine lacks. Every build
# configures the whole project, so every target needs CLI11, expat (the log library
# reads ADX with it) and the country file.
need = dpkg -s $(1) >/dev/null 2>&1 || \
  (apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $(1))
BASE_PKGS = libcli11-dev libexpat1-dev hamradio-files

# A first run builds the database in logbook-data/ and puts the tool to work on the
# sample log; a filled log there is kept.
run:
	$(call need,$(BASE_PKGS))
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	sh tools/run-demo.sh build/release/bin logbook-data

# The station's tests run the real rigctld and rigctl (libhamlib-utils).
test:
	$(call need,$(BASE_PKGS) libgtest-dev libgmock-dev pkg-config dpkg-dev libhamlib-utils)
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

# The Debian package of the Release build, build/release/logbook_<version>_<arch>.deb;
# dpkg-dev works out what it depends on.
package:
	$(call need,$(BASE_PKGS) dpkg-dev)
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	cpack --preset release

# The benchmark against SQLite and LMDB (Release build), then the machine's own floor
# for its steps. BENCH_ARGS=--large adds 1,000,000 records.
bench:
	$(call need,$(BASE_PKGS) libsqlite3-dev liblmdb-dev)
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target logbook-bench logbook-floor-bench
	./build/release/bin/logbook-bench $(BENCH_ARGS)
	./build/release/bin/logbook-bench --files 100000
	./build/release/bin/logbook-floor-bench

# Check and repair of a 1,000,000-record log (Release build): time and peak memory.
bench-recovery:
	$(call need,$(BASE_PKGS))
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target logbook-recovery-bench
	./build/release/bin/logbook-recovery-bench $(BENCH_ARGS)

# The logging screen on a 1,000,000-contact log: from the key that stores a contact to
# the next frame drawn (Release build).
bench-screen:
	$(call need,$(BASE_PKGS))
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target logbook-screen-bench
	./build/release/bin/logbook-screen-bench $(BENCH_ARGS)

# Import and export of 100,000 contacts by the Release logbook program.
bench-adif:
	$(call need,$(BASE_PKGS))
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target logbook-adif-bench
	./build/release/bin/logbook-adif-bench $(BENCH_ARGS)

# `logbook find` through `logbook serve` holding a 1,000,000-contact log, 100 clients
# at once, and with no owner (Release build); the log is kept in /tmp for the next run.
bench-station:
	$(call need,$(BASE_PKGS))
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target logbook logbook-station-bench
	./build/release/bin/logbook-station-bench $(BENCH_ARGS)

# Each fuzz target for FUZZ_SECONDS (libFuzzer, clang, ASan+UBSan), starting from its
# committed corpus; new inputs go to build/fuzz/corpus/, crashes to build/fuzz/crash-*.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = index datafile records recovery adif adx wsjtx request
fuzz:
	$(call need,$(BASE_PKGS) clang libclang-rt-14-dev)
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) $(addprefix --target logbook-fuzz-,$(FUZZ_TARGETS))
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t && \
	  ./build/fuzz/bin/logbook-fuzz-$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/crash-$$t- build/fuzz/corpus/$$t tests/fuzz/corpus/$$t \
	    || exit 1; \
	done
