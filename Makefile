# Talvex Ads: `make run` sets up, builds and starts the program against the local server with demo
# data; `make test` sets up, builds and runs every test tier; `make bench` measures.
SHELL := /bin/bash
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)

.PHONY: all setup ui build fuzz-build run test test-unit test-ui test-fuzz test-e2e-browser \
        test-e2e-shell bench clean install-desktop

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

bench: build fuzz-build
	@scripts/bench

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) ui/dist
