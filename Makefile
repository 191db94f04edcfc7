# The two commands that work on a fresh machine: `make run` and `make test`.
# Every target installs what is missing first.

BUILD ?= build
ARGS ?= listen
JOBS ?= $(shell nproc)
CMAKE = cmake -S . -B

.PHONY: deps configure build run install deb test test-plain test-asan test-tsan bench fuzz clean

deps:
	@scripts/install-deps

configure: deps
	@$(CMAKE) $(BUILD) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds the executable alone, not the tests.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velmora-dictation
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

# The plain build runs every test; an ASan/UBSan build runs them again, and
# a TSan build runs the ones that exercise threads, the end-to-end runs of
# the executable included. The capture unit tests stay out of it: libpulse
# is not instrumented, and its own atomics read as races there. Tests that
# need an audio server share one private server started around the runs.
TSAN_TESTS = Threads|PocketSphinx|EndToEnd

test: deps
	scripts/pulse-server run -- $(MAKE) --no-print-directory test-plain test-asan test-tsan

test-plain:
	@$(CMAKE) $(BUILD) >/dev/null && cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure

test-asan:
	@$(CMAKE) $(BUILD)-asan -DVELMORA_SANITIZE=address >/dev/null && cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure

test-tsan:
	@$(CMAKE) $(BUILD)-tsan -DVELMORA_SANITIZE=thread >/dev/null && cmake --build $(BUILD)-tsan -j $(JOBS) --target velmora-tests velmora-dictation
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
