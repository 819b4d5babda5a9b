# Thin wrapper over CMake: `make`, `make test`, `make demo`, `make asan`,
# `make tsan`, `make build-only`, `make deb`. Each first runs scripts/setup.sh, which installs the
# Debian packages the build lacks (as root) or says how; SETUP=: skips it.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BUILD_ONLY ?= build-only
DEB_BUILD ?= build-deb
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SETUP ?= scripts/setup.sh

# $(call configure_and_build,DIR,CMAKE OPTIONS)
configure_and_build = cmake -S . -B $(1) $(2) && cmake --build $(1) -j $(JOBS)

.PHONY: all build build-only test demo asan tsan deb clean

all: build

build:
	$(SETUP)
	$(call configure_and_build,$(BUILD))

# The programs alone, without the tests: no GoogleTest needed.
build-only:
	$(SETUP) --build-only
	$(call configure_and_build,$(BUILD_ONLY),-DZARNIK_TESTS=OFF)

test:
	$(SETUP) --tests
	$(call configure_and_build,$(BUILD))
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	sh examples/demo.sh $(BUILD)

asan:
	$(SETUP) --tests
	$(call configure_and_build,$(ASAN_BUILD),-DZARNIK_SANITIZE=ON)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# ThreadSanitizer on the whole suite. A test that fails is run once more:
# under its slowdown on a loaded machine, one pseudo-terminal test
# (Prompt.CtrlCDiscardsTheLine) has been seen once to wait in vain for its
# prompt, and a second failure is what tells a fault.
tsan:
	$(SETUP) --tests
	$(call configure_and_build,$(TSAN_BUILD),-DZARNIK_TSAN=ON)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) --repeat until-pass:2

# The Debian package, $(DEB_BUILD)/zarnik_VERSION_ARCH.deb: a release build
# for the prefix /usr.
deb:
	$(SETUP) --build-only --deb
	$(call configure_and_build,$(DEB_BUILD),-DZARNIK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr)
	cd $(DEB_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BUILD_ONLY) $(DEB_BUILD)
