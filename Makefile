# kelvo: `make` installs what is missing, builds the three plug-ins and shows
# them working on a sample image; `make test` builds and runs every test.
BUILD := build
DIST := dist
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DKELVO_DIST_DIR=$(CURDIR)/$(DIST) \
               -DKELVO_TEST_HOST_DIR=$(CURDIR)/$(BUILD)/test-hosts

.PHONY: all setup plugins linux win32 win64 asan fuzz-build fuzz demo dist test bench clean

all: plugins dist demo

setup:
	@sh tools/setup.sh

plugins: setup
	@$(MAKE) --no-print-directory linux win32 win64

linux:
	cmake -S . -B $(BUILD)/linux $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)/linux -j $(JOBS)

win32:
	cmake -S . -B $(BUILD)/win32 $(CMAKE_FLAGS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
	cmake --build $(BUILD)/win32 -j $(JOBS)

win64:
	cmake -S . -B $(BUILD)/win64 $(CMAKE_FLAGS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake >/dev/null
	cmake --build $(BUILD)/win64 -j $(JOBS)

# The version is the one in CMakeLists.txt's project() line.
VERSION := $(shell sed -n 's/^project.kelvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
RELEASE := $(DIST)/kelvo-$(VERSION).zip

dist: plugins
	rm -rf $(BUILD)/release && mkdir -p $(BUILD)/release
	cp $(DIST)/kelvo.wcx $(DIST)/kelvo.wcx64 tools/release/pluginst.inf tools/release/readme.txt $(BUILD)/release/
	cp LICENSE $(BUILD)/release/license.txt
	rm -f $(RELEASE)
	cd $(BUILD)/release && cmake -E tar cf $(CURDIR)/$(RELEASE) --format=zip \
		kelvo.wcx kelvo.wcx64 pluginst.inf readme.txt license.txt
	@echo "release: $(RELEASE)"

demo:
	@sh tools/demo.sh $(BUILD)/linux $(DIST)

# The native suite once more with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer; any report fails it.
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
asan: setup
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
		-DKELVO_SYSTEM_TESTS=OFF -DKELVO_DIST_DIR=$(CURDIR)/$(BUILD)/asan/dist \
		-DKELVO_TEST_HOST_DIR=$(CURDIR)/$(BUILD)/asan/test-hosts >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)

fuzz-build: setup
	cmake -S . -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKELVO_FUZZ=ON -DKELVO_BUILD_TESTS=OFF -DKELVO_DIST_DIR=$(CURDIR)/$(BUILD)/fuzz/dist >/dev/null
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target fuzz_st fuzz_msa

FUZZ_SECONDS ?= 60
REAL_IMAGES := $(wildcard ../shared/real-images)
fuzz: fuzz-build linux
	sh tools/fuzz.sh $(BUILD)/fuzz $(BUILD)/linux/tests/make_fixtures $(FUZZ_SECONDS) $(REAL_IMAGES)

test: plugins asan fuzz-build
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	sh tools/fuzz.sh $(BUILD)/fuzz $(BUILD)/linux/tests/make_fixtures 30 $(REAL_IMAGES)
	cd $(BUILD)/linux && ctest --output-on-failure -j $(JOBS)

bench: linux
	$(BUILD)/linux/bench/plugin_bench
	$(BUILD)/linux/bench/hostile_bench
	sh bench/compare.sh $(BUILD)/linux $(DIST)

clean:
	rm -rf $(BUILD) $(DIST)
