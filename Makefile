# Front door for the usual jobs; the build itself is CMake's.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
# OFF builds the programs alone: no GoogleTest, no Python. AUTO builds the
# tests where both are found.
TESTS ?= ON

FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); echo $$(( n > 1 ? n - 1 : 1 )))

.PHONY: all build test demo asan bench bench-build format format-check clean install package \
	fuzz fuzz-build fuzz-ci fuzz-coverage windows windows-test windows-package

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODCAT_BUILD_TESTS=$(TESTS) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs the programs and man pages under PREFIX (DESTDIR is honoured), with
# the C++ runtime linked in; the .deb keeps the distribution's shared one.
install: CMAKE_FLAGS += -DMODCAT_STATIC_LIBSTDCXX=ON
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package (needs dpkg-dev for its library dependencies), in $(BUILD).
package: CMAKE_FLAGS += -DMODCAT_STATIC_LIBSTDCXX=OFF
package: build
	cd $(BUILD) && cpack -G DEB

# The demo needs a compiler and CMake alone: the tests come along where
# GoogleTest and Python are there.
demo: TESTS = AUTO
demo: build
	bash examples/demo.sh $(BUILD)

asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DMODCAT_SANITIZE=ON -DMODCAT_WERROR=ON -DCMAKE_BUILD_TYPE=Debug"

# The Windows console build, cross-compiled with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix): static $(WIN_BUILD)/modcat.exe and mcvmake.exe.
WIN_BUILD ?= build-win
WIN_CMAKE = cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODCAT_WERROR=ON
windows:
	$(WIN_CMAKE) -DMODCAT_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(WIN_BUILD) -j $(JOBS) --target modcat mcvmake

# The zip of that build: $(WIN_BUILD)/modcat-VERSION-windows-x86_64.zip.
windows-package: windows
	cmake --build $(WIN_BUILD) --target windows_zip

# The unit tests and the end-to-end suite of that build under Wine (wine64,
# and GoogleTest's sources from Debian's googletest).
windows-test:
	$(WIN_CMAKE) -DMODCAT_BUILD_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(WIN_BUILD) -j $(JOBS)
	bash tests/windows/run_under_wine.sh $(WIN_BUILD) $(JOBS)

# The performance table (bench/perf_table.py) on the Release build; not part of test.
bench:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMODCAT_STATIC_LIBSTDCXX=ON
	cmake --build build-release -j $(JOBS) --target modcat mcvmake
	python3 bench/perf_table.py --build build-release $(BENCH_ARGS)

# The micro-benchmarks built (not run), Google Benchmark required: what CI does.
bench-build:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMODCAT_BENCH=ON
	cmake --build build-release -j $(JOBS) --target modcat mcvmake modcat_benches

# The fuzz targets (clang, libFuzzer, ASan+UBSan; see fuzz/README.md): each
# runs FUZZ_SECONDS on FUZZ_JOBS processes (all cores but one).
fuzz-build:
	cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# What CI runs: every target at once for 20 s on the corpora.
fuzz-ci: fuzz-build
	bash fuzz/run.sh build-fuzz 20 parallel

# llvm-cov line coverage of each target's units over its corpora.
fuzz-coverage:
	cmake -S fuzz -B build-fuzz-cov -DCMAKE_CXX_COMPILER=clang++ -DMODCAT_FUZZ_COVERAGE=ON
	cmake --build build-fuzz-cov -j $(JOBS)
	bash fuzz/coverage.sh build-fuzz-cov build-fuzz/corpus

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-release build-fuzz build-fuzz-cov $(WIN_BUILD)
