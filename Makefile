# Thin wrapper over CMake. `make run` builds and starts the game, `make check` runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
DEB_BUILD ?= build-deb
FUZZ_S ?= 60
WEB_BUILD ?= build-web
FUZZ_TARGETS = fuzz_bitmap fuzz_sprite_pack fuzz_config fuzz_wave fuzz_score_reply fuzz_score_request fuzz_replay

.PHONY: run check deps deps-run build build-asan test test-asan bench server fuzz soak deb deb-test web web-test cross-build clean FORCE

# The game, its headless runner and the asset generators only; no tests, no server.
run: deps-run
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBRINEWATCH_BUILD_SERVER=OFF
	cmake --build $(BUILD) -j $(JOBS) --target brinewatch brinewatch-headless
	$(BUILD)/game/brinewatch

check: deps
	$(MAKE) test
	$(MAKE) test-asan
	$(MAKE) web-test
	@if [ "$$(id -u)" -eq 0 ]; then $(MAKE) deb-test; \
	 else echo "make deb-test left out: debootstrap and chroot need root"; fi

deps:
	@scripts/install-deps.sh check

deps-run:
	@scripts/install-deps.sh run

# Configured every time: a tree first made by `make run` has the tests turned off.
# Both trees of `make check` (and so CI) treat warnings as errors; the Release one is hardened
# as the packages are, and a test checks it.
$(BUILD)/CMakeCache.txt: FORCE
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DBRINEWATCH_BUILD_SERVER=ON \
		-DBRINEWATCH_WERROR=ON -DBRINEWATCH_HARDEN=ON > /dev/null

$(ASAN_BUILD)/CMakeCache.txt: FORCE
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINEWATCH_SANITIZE=ON -DBRINEWATCH_WERROR=ON > /dev/null

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The tests also start the runner and the other programs of this build, so build them all.
build-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

# libFuzzer targets built with clang, each run FUZZ_S seconds on its seeds in tests/corpus/.
fuzz:
	@scripts/install-deps.sh fuzz
	# Configured every time, so that a target added since the last run is known.
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINEWATCH_FUZZ=ON \
		-DBUILD_TESTING=OFF > /dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_S) $(FUZZ_TARGETS)

# The sanitizer build of the headless runner on random scripts for SOAK_S seconds.
SOAK_S ?= 600
soak: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target brinewatch-headless gen_pack_data gen_audio_assets brinewatch_fonts
	scripts/soak.sh $(ASAN_BUILD)/game/brinewatch-headless $(SOAK_S)

# Debian packages in $(DEB_BUILD)/: brinewatch, brinewatch-data and brinewatch-score-server,
# hardened, for /usr, loading the system's DejaVu font.
deb:
	@scripts/install-deps.sh deb
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
		-DBRINEWATCH_BUILD_SERVER=ON -DBRINEWATCH_HARDEN=ON -DBRINEWATCH_SYSTEM_FONT=ON > /dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -f $(DEB_BUILD)/*.deb
	cd $(DEB_BUILD) && cpack -G DEB > cpack.log || { cat cpack.log; exit 1; }
	@ls $(DEB_BUILD)/*.deb

# The packages: hardening-check, lintian, and an install, a run and a removal in a fresh Debian 12.
deb-test: deb
	tests/package/deb-check.sh $(DEB_BUILD)

# Honest games of four builds (this Release tree, clang, GCC -O0, GCC -march=native) proven by
# this tree's score server, and every replay drawn alike by all (tests/replays/cross-build.sh).
CROSS_TARGETS = brinewatch-headless replay-bot gen_pack_data brinewatch_fonts
cross-build: build
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-clang -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		-DBRINEWATCH_BUILD_SERVER=OFF > /dev/null
	cmake -S . -B $(BUILD)-O0 -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 \
		-DBUILD_TESTING=OFF -DBRINEWATCH_BUILD_SERVER=OFF > /dev/null
	cmake -S . -B $(BUILD)-native -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-march=native \
		-DCMAKE_C_FLAGS=-march=native -DBUILD_TESTING=OFF -DBRINEWATCH_BUILD_SERVER=OFF > /dev/null
	for tree in $(BUILD)-clang $(BUILD)-O0 $(BUILD)-native; do cmake --build $$tree -j $(JOBS) --target $(CROSS_TARGETS) || exit 1; done
	tests/replays/cross-build.sh $(BUILD) $(BUILD)-clang $(BUILD)-O0 $(BUILD)-native

bench: build
	$(BUILD)/brinewatch_bench

server: build
	$(BUILD)/server/brinewatch-score-server

# The game for the browser (build-web/brinewatch.html, .js, .wasm, .data) with Debian's emscripten;
# its data comes from the generators of the native tree, built first. emcc finds its acorn in
# Debian's node modules also where `node` is not Debian's own.
WEB_ENV = NODE_PATH=/usr/share/nodejs
web:
	@scripts/install-deps.sh web
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBRINEWATCH_BUILD_SERVER=OFF
	cmake --build $(BUILD) -j $(JOBS) --target gen_pack_data gen_audio_assets brinewatch_fonts
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DBRINEWATCH_WERROR=ON \
		-DBRINEWATCH_NATIVE_BUILD=$(abspath $(BUILD)) > /dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The page in headless Chromium, served by the native score server, against the native headless
# runner (web/test/browser_test.mjs).
web-test: web
	cmake -S . -B $(BUILD) -DBRINEWATCH_BUILD_SERVER=ON > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target brinewatch-headless brinewatch-score-server
	node web/test/browser_test.mjs --web $(WEB_BUILD) --native $(BUILD)

# Only build output: the player's settings and scores live in ~/.local/share/brinewatch.
clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) $(WEB_BUILD) $(BUILD)-clang $(BUILD)-O0 $(BUILD)-native
