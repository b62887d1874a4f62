#!/usr/bin/env bash
# The whole test suite, set-up included: installs missing packages, builds, runs the tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/ensure-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"

# The same suite again, built with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer;
# any finding fails its test. Only the GL driver's own leaks are suppressed, by library name.
bash "$root/scripts/build.sh" "$root/build-asan" -DQEL_SANITIZE=ON
cd "$root/build-asan"
LSAN_OPTIONS="suppressions=$root/tests/lsan-mesa.supp" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --output-on-failure -j "$(nproc)"

# The thread tests (ctest label `threads`, built by the target qel_thread_tests) again, built
# with ThreadSanitizer in build-tsan; any report fails its test. Only races inside the GL driver
# stack are suppressed, by library name.
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE_THREAD=ON >/dev/null
cmake --build "$root/build-tsan" -j "$(nproc)" --target qel_thread_tests -- --no-print-directory
cd "$root/build-tsan"
TSAN_OPTIONS="suppressions=$root/tests/tsan-mesa.supp" \
  ctest --output-on-failure -j "$(nproc)" -L threads

# The fuzz targets, each for a short fixed number of inputs (clang, in build-fuzz).
bash "$root/scripts/fuzz.sh" --ci
