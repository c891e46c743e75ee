# Talvex Ads: `make run` sets up, builds and starts the program against the local server with demo
# data; `make test` sets up, builds and runs every test tier; `make bench` measures.
SHELL := /bin/bash
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)

.PHONY: all setup ui build fuzz-build run test test-unit test-ui test-fuzz test-e2e-browser \
        test-e2e-shell test-windows bench clean install-desktop

all: build

setup:
	@scripts/setup

ui: setup
	cd ui && npm run build

build: ui
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

fuzz-build: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DTALVEX_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

run: build
	@scripts/run

install-desktop: build
	@scripts/install-desktop

test: build fuzz-build
	@scripts/test-all

test-unit:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-ui:
	cd ui && npm run lint && npm run typecheck && npm test && node scripts/check-locales.mjs

test-fuzz:
	@scripts/test-fuzz

test-e2e-browser:
	@scripts/test-e2e-browser

test-e2e-shell:
	@scripts/test-e2e-shell

# Cross-builds the Windows core and platform services and runs their tests under Wine.
test-windows:
	@BUILD_WINDOWS=$(WINDOWS_BUILD) JOBS=$(JOBS) scripts/test-windows

bench: build fuzz-build
	@scripts/bench

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) ui/dist
