#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: in the normal build, then the Debian
# package (built, installed, started and purged: tests/package/test_package.sh), the
# Windows program and its tests under Wine (scripts/build-windows.sh), the libFuzzer targets
# for a short bounded time each (TERVANO_FUZZ_SECONDS, 20 by default), and the suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer. The fuzz targets and the sanitizer
# suite come from one clang build (build-asan/).
# The Windows build needs static Qt, built once into a cache (scripts/build-windows.sh
# --toolchain-only): when the cache lacks it, that build starts at once in the background, in a
# session of its own (where the kernel groups processes by session, as Debian's does, that
# gives it an equal share of the processors, whatever its nice value), while the Linux
# stages run; the Windows stage waits for it.
# The sanitizer and fuzzer build, too, runs in the background at the lowest priority from the
# end of the Linux build on: it takes the time the stages before its own leave (tests
# waiting on Wine or a window, the package test's installs), and its stage begins by
# waiting for it. With static Qt at hand, the Windows build starts then too, at normal
# priority; the scripts that drive the Windows program under Wine then run in the background
# beside the fuzzers and the sanitizer suite.
# TERVANO_SKIP_SANITIZE=1 skips the sanitizer build, TERVANO_SKIP_FUZZ=1 the fuzzers,
# TERVANO_SKIP_PACKAGE=1 the package test and TERVANO_SKIP_WINDOWS=1 the Windows build
# (quicker while developing). Each stage prints how long it took.
# Every build here fails on a compiler warning in our own code (TERVANO_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
stage_start=$SECONDS
stage_done() {
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
windows=1 sanitize=1 fuzz=1
[ "${TERVANO_SKIP_WINDOWS:-0}" = 1 ] && windows=0
[ "${TERVANO_SKIP_SANITIZE:-0}" = 1 ] && sanitize=0
[ "${TERVANO_SKIP_FUZZ:-0}" = 1 ] && fuzz=0

bash scripts/install-deps.sh
[ "$windows" = 1 ] && bash scripts/build-windows.sh --deps-only
bash scripts/check-format.sh
export TERVANO_WERROR=ON
stage_done "dependencies and format"

toolchain_pid=""
toolchain_log=$PWD/build-win/toolchain.log
if [ "$windows" = 1 ] && [ ! -f "$(bash scripts/build-windows.sh --print-prefix)/.complete-haru" ]; then
  mkdir -p build-win
  echo "Building static Qt and libharu for Windows in the background (once): $toolchain_log"
  setsid nice -n 19 bash scripts/build-windows.sh --toolchain-only >"$toolchain_log" 2>&1 &
  toolchain_pid=$!
fi
checks_pid="" windows_pid="" sessions_pid=""
checks_log=$PWD/build-asan/build.log
windows_log=$PWD/build-win/build.log
sessions_log=$PWD/build-win/wine-sessions.log
# A process and everything it started, children first. The background builds stay in this
# session (setsid would give them a scheduling group of their own, where their nice value no
# longer yields to the stages beside them), so they are stopped by their process tree.
kill_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do
    kill_tree "$child"
  done
  kill "$1" 2>/dev/null || true
}
stop_background() {
  [ -n "$toolchain_pid" ] && kill -- "-$toolchain_pid" 2>/dev/null
  [ -n "$checks_pid" ] && kill_tree "$checks_pid"
  [ -n "$windows_pid" ] && kill_tree "$windows_pid"
  [ -n "$sessions_pid" ] && kill_tree "$sessions_pid"
  return 0
}
trap stop_background EXIT

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERVANO_WERROR=ON >/dev/null
cmake --build build
stage_done "Linux build"

# One clang build serves the sanitizer suite and the fuzz targets: its libraries carry both
# the sanitizers and the fuzzer's coverage hooks. Clang builds it in about half the time GCC
# takes with the sanitizers, and line tables (-g1) are all the sanitizers' reports need.
if [ "$sanitize" = 1 ] || [ "$fuzz" = 1 ]; then
  on_off=(OFF ON)
  cmake -S . -B build-asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DTERVANO_SANITIZE="${on_off[$sanitize]}" -DTERVANO_FUZZ="${on_off[$fuzz]}" \
        -DTERVANO_BENCH=OFF -DTERVANO_WERROR=ON >/dev/null
  checks_targets=()
  [ "$sanitize" = 1 ] || checks_targets=(--target fuzzers)
  echo "Building the tree with the sanitizers and the fuzzers in the background: $checks_log"
  nice -n 19 cmake --build build-asan "${checks_targets[@]}" >"$checks_log" 2>&1 &
  checks_pid=$!
fi
# With static Qt at hand, the Windows build starts now, beside the Linux tests and the
# package: the stages under Wine that follow it are long and leave the processors mostly
# idle for the sanitizer and fuzzer build.
if [ "$windows" = 1 ] && [ -z "$toolchain_pid" ]; then
  mkdir -p build-win
  echo "Building for Windows in the background: $windows_log"
  bash scripts/build-windows.sh >"$windows_log" 2>&1 &
  windows_pid=$!
fi
# Waits for the background job whose process id is in the variable named $1, and shows
# the end of its log ($2) when it failed.
await_build() {
  local pid=${!1} log=$2
  printf -v "$1" '%s' ""
  wait "$pid" && return 0
  tail -80 "$log"
  echo "The job logged in $log failed" >&2
  return 1
}
ctest --test-dir build --output-on-failure
stage_done "Linux tests"

if [ "${TERVANO_SKIP_PACKAGE:-0}" != 1 ]; then
  bash tests/package/test_package.sh
  stage_done "Debian package"
fi

# The fuzzers, then the suite under the sanitizers, from the one build for both. Below the
# scripts under Wine in priority, as they run beside them.
checks_stage() {
  [ -n "$checks_pid" ] || return 0
  await_build checks_pid "$checks_log"
  stage_done "sanitizer and fuzzer build (what was left of it)"
  if [ "$fuzz" = 1 ]; then
    # A fixed seed: the short run replays the same mutations every time, so a fault the
    # fuzzers have not met yet is found by a long run (tools/run-fuzzers.sh), not by chance here.
    TERVANO_FUZZ_BUILD=build-asan TERVANO_FUZZ_SEED="${TERVANO_FUZZ_SEED:-1}" \
      nice -n 10 bash tools/run-fuzzers.sh "${TERVANO_FUZZ_SECONDS:-20}"
    stage_done "fuzzers"
  fi
  if [ "$sanitize" = 1 ]; then
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1" \
      LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      nice -n 10 ctest --test-dir build-asan --output-on-failure
    stage_done "sanitizer tests"
  fi
}

# The program as it ships: the zip, the exe's imports and resources, a search and a PDF
# export typed with real keys under Wine; printing from the preview through Windows
# printing onto a private print server; the table behind the tests' slow file server
# (progress, cancel, a server that stops answering); then the installer: install, upgrade,
# uninstall. They run on files signed with a throw-away certificate, packed unsigned again
# after. Each script has its own display, Wine prefix and print server, so they run in the
# background beside the stages left, which yield to them. Not beside the Windows unit tests:
# with a second Wine as busy as those, a key typed into a dialog just shown was seen lost.
wine_sessions() {
  local started=$SECONDS
  bash tests/windows/test_windows_sign.sh
  bash tests/windows/test_windows_ship.sh
  bash tests/windows/test_windows_print.sh
  bash tests/windows/test_windows_share.sh
  bash tests/windows/test_windows_msi.sh
  rm -f build-win/tervano-*-win64.zip build-win/tervano-*-x64.msi
  cmake --build build-win --target windows-zip windows-msi >/dev/null
  echo "== Windows program, printing and installer under Wine (beside the stages after it): $((SECONDS - started)) s"
}

windows_stage() {
  [ "$windows" = 1 ] || return 0
  if [ -n "$toolchain_pid" ]; then
    echo "Waiting for the static Qt build ($toolchain_log)"
    if ! wait "$toolchain_pid"; then
      toolchain_pid=""
      tail -60 "$toolchain_log"
      echo "The static Qt build for Windows failed" >&2
      return 1
    fi
    toolchain_pid=""
    grep -E "built in [0-9]+ s" "$toolchain_log" || true
    stage_done "waiting for static Qt"
    bash scripts/build-windows.sh
    stage_done "Windows build"
  else
    await_build windows_pid "$windows_log"
    grep -E "built in [0-9]+ s" "$windows_log" || true
    stage_done "Windows build (what was left of it)"
  fi
  ctest --test-dir build-win --output-on-failure
  stage_done "Windows tests under Wine"
  wine_sessions >"$sessions_log" 2>&1 &
  sessions_pid=$!
}

# The Windows stage first: when static Qt is still being built, it waits for it while the
# sanitizer and fuzzer build takes the test command's share of the processors, and the
# fuzzers and the sanitizer suite then run beside the scripts under Wine, which mostly wait.
windows_stage
checks_stage
if [ -n "$sessions_pid" ]; then
  echo "Waiting for the Windows program, printing and installer under Wine ($sessions_log)"
  status=0
  wait "$sessions_pid" || status=$?
  sessions_pid=""
  cat "$sessions_log"
  [ "$status" = 0 ] || { echo "The Windows program, printing or installer failed under Wine" >&2; exit 1; }
  stage_done "waiting for them"
fi
echo "== every stage passed in $((SECONDS - started)) s"
