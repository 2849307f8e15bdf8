# Quorvel: `make play` to play, `make test` to run every test. Both install what is missing.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: play test build deps test-deps configure asan bench fuzz web web-test clean

play: deps build
	./$(BUILD)/bin/quorvel $(ARGS)

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

deps:
	@./scripts/install-deps.sh

test-deps:
	@./scripts/install-deps.sh --test

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer. Frames that
# returned are kept poisoned, so a callback writing into one is caught.
asan: test-deps
	@[ -f build-asan/build.ninja ] || cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: deps build
	./$(BUILD)/bin/quorvel_bench $(ARGS)

# The browser build into build-web/game/site (installs Emscripten and what else it needs);
# web-test plays it in headless Chromium.
web:
	./scripts/web.sh

web-test:
	./scripts/web.sh --test

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-web
