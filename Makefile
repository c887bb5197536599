# Two commands do everything on a fresh Debian machine:
#   make run    build, then run both programs on copies of the bundled demo inputs
#   make test   build, then run the whole test suite
BUILD ?= build
JOBS ?= $(shell nproc)
THREADS ?= 0

.PHONY: all deps build run-build run run45 run20 report test bench bench-python clean

all: build

deps:
	@tools/install_deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# What the demo runs and their report need, and nothing else: the two
# programs and the Python package kestrune-report runs on.
run-build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target kestrune45 kestrune20 _kestrune

# Each program runs on a fresh copy of its demo inputs in run/<program>/, so
# the bundled files are never overwritten. The runs start only once the build
# is complete, and one after the other (each takes every core), even under
# make -j: the targets of this file are made in order (the build itself runs
# in parallel inside cmake --build).
.NOTPARALLEL:
run: run-build run45 run20 report

run45: run-build
	@rm -rf run/kestrune45 && mkdir -p run/kestrune45/output && cp -r examples/kestrune45/iofiles run/kestrune45/
	$(BUILD)/kestrune45/kestrune45 --iofiles run/kestrune45/iofiles --output run/kestrune45/output --threads $(THREADS)
	@echo "kestrune45 results: run/kestrune45/output (text) and run/kestrune45/iofiles (simulated panels)"

run20: run-build
	@rm -rf run/kestrune20 && mkdir -p run/kestrune20/output && cp -r examples/kestrune20/iofiles run/kestrune20/
	$(BUILD)/kestrune20/kestrune20 --iofiles run/kestrune20/iofiles --output run/kestrune20/output --threads $(THREADS)
	@echo "kestrune20 results: run/kestrune20/output (text) and run/kestrune20/iofiles (simulated panels)"

# The report of each finished demo run: moments.csv and three plots.
report:
	@for p in kestrune45 kestrune20; do \
	  if [ -f run/$$p/iofiles/mssim2.fmt ]; then \
	    echo "$$p report:"; $(BUILD)/tools/kestrune-report --iofiles run/$$p/iofiles --output run/$$p/report || exit 1; \
	  fi; \
	done

test: build
	@cd $(BUILD) && ctest -j$(JOBS) --output-on-failure

# The speed benchmark: fast and plain forms of both programs on the demo
# inputs, every output compared byte for byte (bench/RESULTS.md).
BENCH_BUILD ?= build-bench
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_PLAIN_FORMS=ON -DKESTRUNE_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target kestrune20 kestrune45 kestrune20-plain kestrune45-plain \
		k20-bench k45-bench bench-exec
	@bench/run_bench.sh $(BENCH_BUILD)

# The in-process loop: 20 lean demo runs through the Python API against 20
# runs of the program as a process (docs/python.md).
bench-python: build
	@PYTHONPATH=$(BUILD)/python$${PYTHONPATH:+:$$PYTHONPATH} /usr/bin/python3 bench/python_loop.py --build $(BUILD)

# Work across MPI ranks: batch throughput and one run divided, every output
# compared with the one-process run's (docs/cluster.md).
MPI_BUILD ?= build-mpi
bench-ranks: deps
	@cmake -S . -B $(MPI_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_MPI=ON >/dev/null
	@cmake --build $(MPI_BUILD) -j$(JOBS) --target kestrune20 kestrune45 kestrune-batch kestrune-fmt
	@bench/ranks_bench.sh $(MPI_BUILD)

clean:
	rm -rf $(BUILD) run
