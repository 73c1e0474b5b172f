# Ombrixal: `make run` plays the demo, `make test` runs the whole test suite.
# Both first install missing Debian packages and build everything.
BUILD ?= build
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

# The sanitizer and fuzzing passes have build folders of their own.
SANITIZE_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CI_FUZZ_SECONDS ?= 15

# make install puts everything under PREFIX, staged below DESTDIR when given.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps web-deps web web-serve test-web configure build demo run test bench bench-renderers clean sanitize tsan fuzz fuzz-coverage install package mutants

all: build

deps:
	@./scripts/install-deps.sh

# The web page: emscripten, Chromium and the browser tests' npm packages.
web-deps: deps
	@./scripts/install-deps.sh web

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# Only what the demo needs: the program and its content.
demo: configure
	@cmake --build $(BUILD) -j$(JOBS) --target ombrixal ombrixal_content_archives ombrixal-music-content

# The demo reads its content from the working directory.
run: demo
	@mkdir -p $(BUILD)/content && cd $(BUILD)/content && ../bin/ombrixal

# The test suite, the page in a headless Chromium, then the same suite and
# the whole production under the sanitizers, the threaded tests under
# ThreadSanitizer, then a short fuzzing pass; fails if any of them fails.
test: build web
	@status=0; \
	./scripts/run-tests.sh $(BUILD) || status=1; \
	./scripts/run-web-tests.sh $(BUILD) || status=1; \
	./scripts/run-sanitize.sh $(SANITIZE_BUILD) || status=1; \
	./scripts/run-tsan.sh $(TSAN_BUILD) || status=1; \
	FUZZ_SECONDS=$(CI_FUZZ_SECONDS) ./scripts/run-fuzz.sh $(FUZZ_BUILD) || status=1; \
	exit $$status

# AddressSanitizer, LeakSanitizer, UBSan: the test suite and a full capture.
sanitize: deps
	@./scripts/run-sanitize.sh $(SANITIZE_BUILD)

# ThreadSanitizer: the music's output thread, the capture's picture worker
# and its encoder, a live run.
tsan: deps
	@./scripts/run-tsan.sh $(TSAN_BUILD)

# Every fuzz target for FUZZ_SECONDS seconds.
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/run-fuzz.sh $(FUZZ_BUILD)

# Source coverage of the readers reached by the fuzz corpora.
fuzz-coverage: deps
	@./scripts/fuzz-coverage.sh build-fuzz-cov $(FUZZ_BUILD)

# The programs, the content, the desktop entry, icons and manual pages.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, into $(BUILD)/package/.
package: build
	@cpack --config $(BUILD)/CPackConfig.cmake

# Each mutant of tests/mutants.txt against the tests that must catch it, in a
# private copy of the tree (build-mutants/); MUTANT=pattern picks some.
mutants: deps
	@nice -n 19 ./scripts/with-display.sh ./scripts/mutants.sh $(MUTANT)

# The show as a web page in $(BUILD)/web; make web-serve serves it on
# 127.0.0.1 and prints the address.
web: web-deps demo
	@./scripts/build-web.sh $(BUILD)

web-serve: web
	@node scripts/web-serve.mjs $(BUILD)/web

# The page in a real (headless) Chromium against the desktop's ES pictures.
test-web: web build
	@./scripts/run-web-tests.sh $(BUILD)

bench: build
	@./scripts/run-bench.sh $(BUILD)

# The desktop's GL 1.1 against the ES renderer: bench_steps scene by scene and
# the live run, side by side; the same on two cores (800x600); the capture
# with no display against under Xvfb. BEFORE=other/build puts another
# version's figures beside these.
bench-renderers: build
	@./scripts/compare-renderers.sh $(BUILD) $(BEFORE)
	@RENDERER_PIN=0,1 RENDERER_SIZES=800x600 RENDERER_LIVE=0 ./scripts/compare-renderers.sh $(BUILD) $(BEFORE)
	@bench/capture_display.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) build-fuzz-cov build-mutants
