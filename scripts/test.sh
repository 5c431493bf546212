#!/usr/bin/env bash
# The whole test suite: sanitizer jobs first, then every test of the release
# build through CTest (unit, host, LV2, command-line and model checks).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

echo "== Source format"
bash scripts/check-format.sh

fuzz_seconds="${ORVO_FUZZ_SECONDS:-60}"
jobs="$(nproc)"

echo "== ThreadSanitizer: every unit test of the engine, the processor, the trainer, the web layer and the standalone app, generation against playback among them"
tsan="-fsanitize=thread"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_SANITIZER_BUILD=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS="$tsan" \
      -DCMAKE_SHARED_LINKER_FLAGS="$tsan" -DCMAKE_MODULE_LINKER_FLAGS="$tsan" > /dev/null
cmake --build build-tsan -j "$jobs" --target orvo_engine_tests orvo_tests orvo_training_tests quodl_web_tests orvo_standalone_tests
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/engine/orvo_engine_tests --gtest_brief=1
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/plugin/orvo_tests --gtest_brief=1
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/tools/orvo_training_tests --gtest_brief=1
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/web_layer/quodl_web_tests --gtest_brief=1
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/standalone/orvo_standalone_tests --gtest_brief=1

echo "== libFuzzer with AddressSanitizer: arbitrary bytes as a model, as a saved state, as a feel file, then as a web view helper's stream (${fuzz_seconds} s each)"
cmake -S . -B build-fuzz -G Ninja -DORVO_SANITIZER_BUILD=ON -DORVO_SANITIZER=fuzz \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j "$jobs"
mkdir -p build-fuzz/corpus build-fuzz/state-corpus build-fuzz/helper-corpus
build-fuzz/orvo_model_fuzzer -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=1 build-fuzz/corpus 2>&1 | tail -n 3
build-fuzz/orvo_state_fuzzer -max_total_time="$fuzz_seconds" -max_len=16384 -dict=fuzz/state.dict -print_final_stats=1 \
    build-fuzz/state-corpus fuzz/seeds/state 2>&1 | tail -n 3
mkdir -p build-fuzz/feel-corpus
build-fuzz/orvo_feel_fuzzer -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=1 build-fuzz/feel-corpus 2>&1 | tail -n 3
build-fuzz/orvo_helper_link_fuzzer -max_total_time="$fuzz_seconds" -max_len=65536 -dict=fuzz/helper.dict -print_final_stats=1 \
    build-fuzz/helper-corpus fuzz/seeds/helper 2>&1 | tail -n 3

echo "== Release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
