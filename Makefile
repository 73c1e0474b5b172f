# Ombrixal: `make run` plays the demo, `make test` runs the whole test suite.
# Both first install missing Debian packages and build everything.
BUILD ?= build
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# The demo reads its content from the working directory.
run: build
	@mkdir -p $(BUILD)/content && cd $(BUILD)/content && ../bin/ombrixal

test: build
	@./scripts/run-tests.sh $(BUILD)

bench: build
	@./scripts/run-bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
