#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) when needed and runs each for a bounded
# time, seeded from fuzz/corpus/<target>, from generated tables and, when present, from the
# shared fixtures beside the repository. Prints the executions and the coverage per target.
#
#   tools/run-fuzzers.sh [SECONDS_PER_TARGET] [TARGET...]
#
# TERVANO_FUZZ_MAX_LEN bounds the input size (8192 for dbf, whose target ignores longer
# inputs; 65536 for the others);
# TERVANO_FUZZ_SEED fixes the mutation sequence (0, the default, picks a new one each run);
# TERVANO_WERROR=ON makes a compiler warning fail the build (scripts/test.sh sets it);
# TERVANO_FUZZ_BUILD_ONLY=1 builds the targets and runs none;
# TERVANO_FUZZ_BUILD=DIR uses a build folder already configured with -DTERVANO_FUZZ=ON
# (scripts/test.sh's sanitizer build, which has the targets too) instead of build-fuzz/.
#
# New corpus entries go to <build>/corpus/<target> (never into the repository); crashes
# to <build>/artifacts/<target>/. Exits non-zero when a target finds a crash, a leak or a
# hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(dbf index profile numberentry expression)

build=${TERVANO_FUZZ_BUILD:-build-fuzz}
if [ -z "${TERVANO_FUZZ_BUILD:-}" ] && { [ ! -f build-fuzz/build.ninja ] || [ -n "${TERVANO_WERROR:-}" ]; }; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTERVANO_FUZZ=ON -DTERVANO_BENCH=OFF ${TERVANO_WERROR:+-DTERVANO_WERROR=$TERVANO_WERROR} >/dev/null
fi
cmake --build "$build" --target fuzzers
[ "${TERVANO_FUZZ_BUILD_ONLY:-0}" = 1 ] && exit 0

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=offscreen

status=0
summary=()
for target in "${targets[@]}"; do
  exe=$build/fuzz/fuzz_$target
  work=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$work" "$artifacts"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds+=("fuzz/corpus/$target")
  if [ "$target" = dbf ]; then
    "$build"/fuzz/fuzz_seeds "$build"/seeds/dbf
    seeds+=("$build"/seeds/dbf)
    # The shared fixtures' small tables; the fuzzer ignores the other files' bytes no worse.
    if [ -d ../shared/fixtures ]; then
      mkdir -p "$build"/seeds/shared
      find ../shared/fixtures -iname '*.dbf' -size -64k -exec cp -f {} "$build"/seeds/shared/ \; 2>/dev/null || true
      seeds+=("$build"/seeds/shared)
    fi
  fi
  maxlen=${TERVANO_FUZZ_MAX_LEN:-65536}
  [ "$target" = dbf ] && maxlen=${TERVANO_FUZZ_MAX_LEN:-8192}
  if [ "$target" = index ]; then
    "$build"/fuzz/fuzz_seeds "$build"/seeds/dbf "$build"/seeds/index
    seeds+=("$build"/seeds/index)
    # The indexes other programs wrote beside the shared fixture tables.
    if [ -d ../shared/fixtures ]; then
      mkdir -p "$build"/seeds/shared-index
      find ../shared/fixtures \( -iname '*.cdx' -o -iname '*.ntx' \) -size -64k -exec cp -f {} "$build"/seeds/shared-index/ \; 2>/dev/null || true
      seeds+=("$build"/seeds/shared-index)
    fi
  fi
  log=$build/fuzz-$target.log
  echo "== fuzz_$target: ${seconds}s"
  set +e
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" -print_final_stats=1 \
         -seed="${TERVANO_FUZZ_SEED:-0}" -artifact_prefix="$artifacts/" "$work" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(echo "$last" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*$' || echo '?')
  ft=$(echo "$last" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*$' || echo '?')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  line="fuzz_$target: ${seconds}s execs=$execs exec/s=$rate cov=$cov ft=$ft exit=$rc"
  echo "$line"
  summary+=("$line")
  if [ $rc -ne 0 ]; then
    status=1
    grep -E 'ERROR|invariant|SUMMARY|Test unit written' "$log" | head -20 || true
  fi
done
echo
printf '%s\n' "${summary[@]}"
exit $status
