# The project's driver: each target installs what it needs, configures the
# CMake presets it uses and builds them.
#   make demo           build everything, then read the simulator's sample card
#                       through Pelkart.dll under Wine, as a VBA macro would
#   make test           build everything and run every test layer
#   make test-windows   run only the Windows conformance tests under Wine
#   make wine-prefixes  create or update the Wine prefixes (x86 and x64) the
#                       Windows programs run in; quick when they are current
#   make dist           build dist/: Pelkart.dll for x86 and x64, the VBA modules
#                       Pelkart.bas and PelkartDecode.bas, and the reader
#                       simulator felica.dll in dist/simulator/
#   make release        build dist/Pelkart-<version>.zip, the package a user downloads
#   make bench          measure the module's own cost per call, and its size; and
#                       the PC/SC reader library's APDUs and CPU time per call in
#                       each dialect, through pcscd and the virtual reader
#   make mutants        plant each of a table of faults in the module, and of another
#                       in the PC/SC reader library, and show which tests catch it
#                       (LAYER=host, fuzz, both (the module's), pcsc, or all; default all)
#   make fuzz           fuzz every export for FUZZ_SECONDS (default 60) over a copy
#                       of fuzz/corpus, then the PC/SC reader library's parsers and
#                       road for PCSC_FUZZ_SECONDS (default 30) over fuzz/pcsc_corpus;
#                       make fuzz FUZZ_SECONDS=3600 PCSC_FUZZ_SECONDS=3600 for long runs
#   make host           build the host layers: the unit tests, and pelkart-check
#                       (build/host/tools/pelkart-check: Pelkart's code over the
#                       PC/SC reader library over pcsc-lite)
.PHONY: all deps deps-wine wine-prefixes dist release package host test test-windows demo bench fuzz mutants clean

# One target at a time, in the order of its prerequisites, even under make -j:
# the targets install packages, remake dist/ and build/package/, and read what
# the others made. The builds themselves run in parallel inside ninja.
.NOTPARALLEL:

FUZZ_SECONDS ?= 60
PCSC_FUZZ_SECONDS ?= 30
FUZZ_DIR := build/fuzz
# The project's version is kept in VERSION alone.
VERSION := $(shell cat VERSION)
RELEASE_ZIP := dist/Pelkart-$(VERSION).zip
# The release package unzipped, as a user unzips it: the Windows tests run here.
PACKAGE_DIR := build/package

all: dist

deps:
	@scripts/deps.sh

deps-wine:
	@scripts/deps.sh wine

# Created in a step of their own, so that no timed test pays for it.
wine-prefixes: deps-wine
	@scripts/wine-prefixes.sh

# Each Windows layer twice: for 32-bit (x86) and for 64-bit (x64) Windows.
WINDOWS_PRESETS = dll dll-x64 windows windows-x64

# dist/ is made afresh, so that nothing of an earlier layout lingers in it.
dist: deps
	rm -rf dist
	@set -e; for preset in $(WINDOWS_PRESETS); do \
	    echo "-- $$preset"; \
	    cmake --preset $$preset; \
	    cmake --build --preset $$preset; \
	    cmake --install build/$$preset --prefix dist; \
	done

release: dist
	/usr/bin/python3 scripts/release.py dist $(RELEASE_ZIP)

package: release
	rm -rf $(PACKAGE_DIR)
	/usr/bin/python3 -m zipfile -e $(RELEASE_ZIP) $(PACKAGE_DIR)

host: deps
	cmake --preset host
	cmake --build --preset host
	cmake --preset host-sanitized
	cmake --build --preset host-sanitized

test: package host wine-prefixes fuzz
	/usr/bin/python3 tests/package/check_package.py $(RELEASE_ZIP) dist
	scripts/check-release-repro.sh $(RELEASE_ZIP)
	ctest --preset host
	@echo "Host figures:"
	@build/host/tests/host/host_tests --gtest_filter='FaultMatrix.*:Concurrency.*' --gtest_brief=1 \
	    | grep -E '^(fault points|threads x calls)'
	ctest --preset host-sanitized
	ctest --preset dll
	ctest --preset dll-x64
	ctest --preset windows-x64
	ctest --preset windows
	@echo "Faults planted in the module, each of which a host test must catch:"
	/usr/bin/python3 scripts/mutants.py --layer host
	@echo "Faults planted in the PC/SC reader library, each of which its unit or session tests must catch:"
	/usr/bin/python3 scripts/mutants.py --layer pcsc

# No test is run twice: scripts/wine-run.sh runs a program again only when
# Wine itself failed to start it, and says so.
test-windows: package wine-prefixes
	ctest --preset windows-x64
	ctest --preset windows

demo: release wine-prefixes
	@echo
	@echo "Built:"
	@cd dist && ls -l $(notdir $(RELEASE_ZIP)) x86/* x64/* vba/* pcsc/*/* simulator/*/* simulator/*.txt
	@echo
	timeout 900 scripts/wine-run.sh build/windows-x64/examples/demo.exe $(CURDIR)/dist $(CURDIR)/dist/simulator
	@echo
	timeout 1800 scripts/wine-run.sh build/windows/examples/demo.exe $(CURDIR)/dist $(CURDIR)/dist/simulator

bench: dist
	cmake --preset bench
	cmake --build --preset bench --target pelkart_bench pcsc_driver
	build/bench/bench/pelkart_bench --benchmark_color=false
	/usr/bin/python3 bench/pcsc_bench.py build/bench/tests/pcsc/pcsc_driver

# libFuzzer grows its corpus in the copy, never in fuzz/corpus; a fault found
# leaves its input in build/fuzz/artifacts/ and fails the target.
# $(call fuzz-run,<target>,<seconds>,<corpus folder under fuzz/>,<max input length>,<what it prints>):
# libFuzzer for that long over a copy of the seed corpus; a fault found leaves
# its input in build/fuzz/artifacts/ and fails.
define fuzz-run
	rm -rf $(FUZZ_DIR)/$(3)
	mkdir -p $(FUZZ_DIR)/$(3) $(FUZZ_DIR)/artifacts
	cp fuzz/$(3)/* $(FUZZ_DIR)/$(3)/
	@echo "fuzz: $(1), $(2) s over a copy of fuzz/$(3); libFuzzer's output goes to $(FUZZ_DIR)/$(1).log"
	@$(FUZZ_DIR)/fuzz/$(1) -max_total_time=$(2) -max_len=$(4) -timeout=10 \
	    -artifact_prefix=$(FUZZ_DIR)/artifacts/ -print_final_stats=1 $(FUZZ_DIR)/$(3) \
	    >$(FUZZ_DIR)/$(1).log 2>&1 \
	    || { tail -n 60 $(FUZZ_DIR)/$(1).log; echo "fuzz: FAILED; the input is in $(FUZZ_DIR)/artifacts/"; exit 1; }
	@sed -n 's|^Done \([0-9]*\) runs in .*|$(5): \1|p' $(FUZZ_DIR)/$(1).log | grep . \
	    || { echo "fuzz: libFuzzer reported no runs; see $(FUZZ_DIR)/$(1).log"; exit 1; }
endef

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	rm -rf $(FUZZ_DIR)/artifacts
	$(call fuzz-run,pelkart_fuzz,$(FUZZ_SECONDS),corpus,4096,fuzz executions)
	$(call fuzz-run,pcsc_fuzz,$(PCSC_FUZZ_SECONDS),pcsc_corpus,1024,PC/SC fuzz executions)

LAYER ?= all
mutants: host fuzz
	/usr/bin/python3 scripts/mutants.py --layer $(LAYER)

clean:
	rm -rf build dist
