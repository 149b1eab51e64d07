#!/usr/bin/env bash
# Fuzzes every reader of files this application did not necessarily write
# itself (photograph decoders, property lists, user defaults, compressed
# picture groups, stored histories) with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, each target for a bounded time.
#
#   scripts/fuzz.sh [SECONDS PER TARGET] [TARGET...]
#
# SECONDS defaults to 60 (CI: 30). The build goes to build-fuzz (or
# $VELLORA_FUZZ_BUILD), configured once with clang; the seed corpus is made
# there by vellora_fuzz_seeds, and each target keeps the inputs it found in
# build-fuzz/corpus/<target> for the next run. A crash, leak, sanitizer report,
# timeout or memory blow-up fails the script; the input that caused it is in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_photograph fuzz_property_list fuzz_user_defaults fuzz_compressed_picture fuzz_history)
fi
build="${VELLORA_FUZZ_BUILD:-build-fuzz}"
clang_cxx="${CLANGXX:-$(command -v clang++-14 || command -v clang++)}"
clang_c="${CLANG:-$(command -v clang-14 || command -v clang)}"

if [ ! -f "$build/build.ninja" ]; then
  flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
  CC="$clang_c" CXX="$clang_cxx" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLORA_BUILD_FUZZERS=ON -DVELLORA_BUILD_TESTS=OFF -DVELLORA_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build "$build" --target vellora_fuzz_seeds "${targets[@]}"

seeds="$build/corpus/seeds"
rm -rf "$seeds"
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/vellora_fuzz_seeds" "$seeds"
mkdir -p "$build/artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TMPDIR="${TMPDIR:-$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )}"
failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  if ! "$build/fuzz/$target" "$corpus" "$seeds/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
      -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 2> "$build/artifacts/$target.log"; then
    tail -n 40 "$build/artifacts/$target.log"
    failed+=("$target")
  else
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)" "$build/artifacts/$target.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz.sh: no findings"
