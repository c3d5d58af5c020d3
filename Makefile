# Front door for the usual jobs; the build itself is CMake's.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
# OFF builds the programs alone: no GoogleTest, no Python.
TESTS ?= ON

.PHONY: all build test demo asan bench format format-check clean install package

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODCAT_BUILD_TESTS=$(TESTS) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs the programs and man pages under PREFIX (DESTDIR is honoured).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package (needs dpkg-dev for its library dependencies), in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

demo: build
	bash examples/demo.sh $(BUILD)

asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DMODCAT_SANITIZE=ON -DMODCAT_WERROR=ON -DCMAKE_BUILD_TYPE=Debug"

# The performance table (bench/perf_table.py) on the Release build; not part of test.
bench:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j $(JOBS) --target modcat mcvmake
	python3 bench/perf_table.py --build build-release $(BENCH_ARGS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-release
