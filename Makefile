# The two commands that work on a fresh machine: `make run` and `make test`.
# Every target installs what is missing first.

BUILD ?= build
ARGS ?= listen
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CMAKE = cmake $(CMAKE_FLAGS) -S . -B

.PHONY: deps configure build run install deb check lint test test-plain test-asan test-tsan bench fuzz clean

deps:
	@scripts/install-deps

configure: deps
	@$(CMAKE) $(BUILD) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds the executable alone, not the tests, and fetches the neural
# recognizer's default model when it is missing and the hub is reachable.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velmora-dictation
	@scripts/fetch-default-model $(BUILD)/velmora-dictation
	$(BUILD)/velmora-dictation $(ARGS)

# make install [PREFIX=/usr/local] [DESTDIR=...]
PREFIX ?= /usr/local
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velmora-dictation manual
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/.
deb: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velmora-dictation manual
	cd $(BUILD) && cpack -G DEB

# The edit-compile-test loop: the unit tests alone, in seconds.
check: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velmora-unit-tests
	cd $(BUILD) && ctest -L unit -j $(JOBS) --output-on-failure

# Every source as clang-format writes it, and no clang-tidy finding.
SOURCES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'fuzz/*.cpp')
lint: configure
	@clang-format --dry-run --Werror $(SOURCES)
	@echo $(filter %.cpp,$(filter-out fuzz/%,$(SOURCES))) | xargs -n 4 -P $(JOBS) clang-tidy -p $(BUILD) --quiet 2>/dev/null

# The plain build runs every test; an ASan/UBSan build runs them again, and
# a TSan build runs the ones that exercise threads, the end-to-end runs of
# the executable included. The capture unit tests stay out of it: libpulse
# is not instrumented, and its own atomics read as races there. Tests that
# need an audio server share one private server started around the runs.
TSAN_TESTS = Threads|WaitBudget|PocketSphinx|EndToEnd|SphinxStream|RecognizerContract|StreamingPipeline|ReadAtPauses|FileCapture

# A warning fails the build here, as does a format difference or a
# clang-tidy finding (lint).
test: deps
	@$(MAKE) --no-print-directory lint CMAKE_FLAGS=-DVELMORA_WERROR=ON
	scripts/pulse-server run -- $(MAKE) --no-print-directory test-plain test-asan test-tsan

test-plain:
	@$(CMAKE) $(BUILD) -DVELMORA_WERROR=ON >/dev/null && cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a shared
# library's dynamic TLS block that happens to start 16 bytes past a page
# boundary for one with glibc 2.19's header, reads the words before it as
# its bounds, and the leak checker's tracer then crashes at exit, after a
# test that passed, in one build and not in another of the same source.
test-asan:
	@$(CMAKE) $(BUILD)-asan -DVELMORA_SANITIZE=address -DVELMORA_WERROR=ON >/dev/null && cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure

test-tsan:
	@$(CMAKE) $(BUILD)-tsan -DVELMORA_SANITIZE=thread -DVELMORA_WERROR=ON >/dev/null && cmake --build $(BUILD)-tsan -j $(JOBS) --target velmora-unit-tests velmora-integration-tests velmora-dictation
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -R '$(TSAN_TESTS)'

bench: build
	scripts/pulse-server run -- scripts/run-benchmarks $(BUILD)

fuzz: deps
	@CXX=clang++ $(CMAKE) $(BUILD)-fuzz -DVELMORA_FUZZ=ON >/dev/null && cmake --build $(BUILD)-fuzz -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/corpus
	# New inputs go to $(BUILD)-fuzz/corpus; fuzz/corpus holds the seeds.
	$(BUILD)-fuzz/fuzz_accumulate -max_total_time=60 -max_len=4096 $(BUILD)-fuzz/corpus fuzz/corpus

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
