#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: in the normal build, then the
# libFuzzer targets (built with clang) for a short bounded time each
# (TERVANO_FUZZ_SECONDS, 20 by default), then the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
# After the normal suite it builds, installs, starts and purges the Debian package
# (tests/package/test_package.sh), then builds the Windows program and its tests
# (scripts/build-windows.sh, which builds static Qt once into its cache) and runs the tests
# under Wine.
# TERVANO_SKIP_SANITIZE=1 skips the sanitizer build, TERVANO_SKIP_FUZZ=1 the fuzzers,
# TERVANO_SKIP_PACKAGE=1 the package test and TERVANO_SKIP_WINDOWS=1 the Windows build
# (quicker while developing). Each stage prints how long it took.
# Every build here fails on a compiler warning in our own code (TERVANO_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
stage_start=$SECONDS
stage_done() {
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
bash scripts/install-deps.sh
bash scripts/check-format.sh
export TERVANO_WERROR=ON
stage_done "dependencies and format"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERVANO_WERROR=ON >/dev/null
cmake --build build
stage_done "Linux build"
ctest --test-dir build --output-on-failure
stage_done "Linux tests"

# The Debian package, built, installed, started and purged (root only; skips otherwise).
if [ "${TERVANO_SKIP_PACKAGE:-0}" != 1 ]; then
  bash tests/package/test_package.sh
  stage_done "Debian package"
fi

# The Windows program and its tests, run under Wine (static Qt comes from the cache when
# an earlier run built it).
if [ "${TERVANO_SKIP_WINDOWS:-0}" != 1 ]; then
  bash scripts/build-windows.sh
  stage_done "Windows build"
  ctest --test-dir build-win --output-on-failure
  stage_done "Windows tests under Wine"
  # The program as it ships: the zip, the exe's imports and resources, a search and a PDF
  # export typed with real keys under Wine; printing from the preview through Windows
  # printing onto a private print server; then the installer: install, upgrade, uninstall.
  bash tests/windows/test_windows_ship.sh
  bash tests/windows/test_windows_print.sh
  bash tests/windows/test_windows_msi.sh
  stage_done "Windows program, printing and installer under Wine"
fi

if [ "${TERVANO_SKIP_FUZZ:-0}" != 1 ]; then
  # A fixed seed: the short run replays the same mutations every time, so a fault the
  # fuzzers have not met yet is found by a long run (tools/run-fuzzers.sh), not by chance here.
  TERVANO_FUZZ_SEED="${TERVANO_FUZZ_SEED:-1}" bash tools/run-fuzzers.sh "${TERVANO_FUZZ_SECONDS:-20}"
  stage_done "fuzzers"
fi

# Last, so the suite's own summary closes the output.
if [ "${TERVANO_SKIP_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTERVANO_SANITIZE=ON \
        -DTERVANO_BENCH=OFF -DTERVANO_WERROR=ON >/dev/null
  cmake --build build-asan
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir build-asan --output-on-failure
  stage_done "sanitizer build and tests"
fi

