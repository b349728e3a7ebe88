# The two commands of the README. Both set up a fresh machine first.
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
JOBS ?= $(shell nproc)
# GUI tests mostly wait on the web engine and the virtual display: they run in a pool of their
# own beside the JOBS pool of unit and integration tests (see cmake/Helpers.cmake); each brings
# a display, a bus and the engine's processes, so the pool is half the cores, but at least two:
# on a small machine the GUI tests are the longest chain of the run.
GUI_JOBS ?= $(shell n=$$(( $(JOBS) / 2 )); [ $$n -lt 2 ] && n=2; echo $$n)

PACKAGE_BUILD_DIR ?= build-package

FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
# Empty: every target of tests/fuzz/targets, one after the other.
FUZZ_TARGETS ?=

# What `make run` starts: Nimbaro, the desktop widgets (their host and the extension it loads)
# and the local service. The tests and benchmarks wait for `make build` or `make test`.
RUN_TARGETS ?= nimbaro nimbaro-widgets NimbaroWidgets nb_fixture_service

.PHONY: deps configure run test build format fuzz package

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNB_BUILD_BENCH=ON

# Everything of the release tree: the programs, the tests and the benchmarks.
build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds Nimbaro and starts it against the local service on 127.0.0.1.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	scripts/run-local $(BUILD_DIR)

# Builds everything once with AddressSanitizer + UndefinedBehaviorSanitizer and runs every test.
# Line tables are all the sanitizers' reports and backtraces need, and full debug information
# would make every object and program several times larger (configure with -g for gdb).
test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNB_SANITIZE=ON -DNB_BUILD_BENCH=OFF \
	      -DCMAKE_CXX_FLAGS_DEBUG=-g1
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	scripts/test-resources $(JOBS) $(GUI_JOBS) > $(TEST_BUILD_DIR)/resources.json
	cd $(TEST_BUILD_DIR) && ctest --output-on-failure -j $$(($(JOBS) + $(GUI_JOBS))) \
	  --resource-spec-file resources.json --timeout 300

# The Debian package of the programs, for /usr, built with Debian's compiler and linker flags
# (dpkg-buildflags, every hardening option) and without the in-app updater (the package manager brings the
# updates); then checked with lintian. No tests: `make test` checks the same sources.
package: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
package: deps
	cmake -S . -B $(PACKAGE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	      -DNB_BUILD_TESTS=OFF -DNB_BUILD_BENCH=OFF -DNB_IN_APP_UPDATER=OFF \
	      -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	      -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	      -DCMAKE_SHARED_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(PACKAGE_BUILD_DIR) -j $(JOBS)
	cd $(PACKAGE_BUILD_DIR) && cpack -G DEB
	lintian --info --fail-on error $(PACKAGE_BUILD_DIR)/nimbaro_*.deb

# Builds the libFuzzer programs of tests/fuzz with clang (ASan + UBSan) and runs each for
# FUZZ_SECONDS seconds from its seed corpus; found inputs are kept under $(FUZZ_BUILD_DIR)/fuzz/.
fuzz:
	scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_CXX_COMPILER=clang++-14 -DNB_FUZZ=ON -DNB_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target nb_fuzz_targets
	scripts/run-fuzz $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

format:
	find src tests bench -name '*.hpp' -o -name '*.cpp' | xargs clang-format -i
