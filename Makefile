# The two commands that work on a fresh machine: `make run` and `make test`.
# Every target installs what is missing first.

BUILD ?= build
ARGS ?= listen
JOBS ?= $(shell nproc)
CMAKE = cmake -S . -B

.PHONY: deps build run test test-plain test-asan test-tsan bench fuzz clean

deps:
	@scripts/install-deps

build: deps
	@$(CMAKE) $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/velmora-dictation $(ARGS)

# The plain build runs every test; an ASan/UBSan build runs them again, and
# a TSan build runs the ones that exercise threads, the end-to-end runs of
# the executable included. The capture unit tests stay out of it: libpulse
# is not instrumented, and its own atomics read as races there. Tests that
# need an audio server share one private server started around the runs.
TSAN_TESTS = Threads|PocketSphinx|EndToEnd

test: deps
	scripts/pulse-server run -- $(MAKE) --no-print-directory test-plain test-asan test-tsan

test-plain:
	@$(CMAKE) build >/dev/null && cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure

test-asan:
	@$(CMAKE) build-asan -DVELMORA_SANITIZE=address >/dev/null && cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure

test-tsan:
	@$(CMAKE) build-tsan -DVELMORA_SANITIZE=thread >/dev/null && cmake --build build-tsan -j $(JOBS) --target velmora-tests velmora-dictation
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -R '$(TSAN_TESTS)'

bench: build
	scripts/pulse-server run -- scripts/run-benchmarks $(BUILD)

fuzz: deps
	@CXX=clang++ $(CMAKE) build-fuzz -DVELMORA_FUZZ=ON >/dev/null && cmake --build build-fuzz -j $(JOBS)
	@mkdir -p build-fuzz/corpus
	# New inputs go to build-fuzz/corpus; fuzz/corpus holds the seeds.
	build-fuzz/fuzz_accumulate -max_total_time=60 -max_len=4096 build-fuzz/corpus fuzz/corpus

clean:
	rm -rf build build-asan build-tsan build-fuzz
