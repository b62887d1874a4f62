#!/usr/bin/env bash
# The whole test suite, set-up included: installs missing packages, builds, runs the tests in
# stages (normal, sanitized, threads, fuzzers), then sums the stages up at the bottom (each
# stage's count and verdict, and a last line "N passed, N failed" over all of them). Exits
# non-zero when any stage failed. A ctest stage is one call of ctest_stage.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/ensure-deps.sh" || exit 1

summary=()
total_passed=0
total_failed=0
any_failed=0

# record NAME STATUS LOG PATTERN: takes the stage's counts from its log, where PATTERN (an
# extended regex with the passed count as its first group and the failed count as its second)
# matches the stage's own closing line; a stage that failed before it counted anything counts
# as one failure.
record() {
  local name="$1" status="$2" log="$3" pattern="$4" passed=0 failed=0 line
  line="$(grep -E "$pattern" "$log" | tail -n 1 || true)"
  if [[ -n "$line" ]]; then
    passed="$(sed -E "s/.*$pattern.*/\1/" <<<"$line")"
    failed="$(sed -E "s/.*$pattern.*/\2/" <<<"$line")"
  fi
  if [[ $status -ne 0 && $failed -eq 0 ]]; then
    failed=1
  fi
  local verdict=passed
  [[ $status -eq 0 ]] || { verdict=FAILED; any_failed=1; }
  summary+=("$(printf '  %-10s %6d passed, %d failed  %s' "$name" "$passed" "$failed" "$verdict")")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
}

# build_tree BUILD_DIR TARGET [cmake options...]: configures BUILD_DIR and builds TARGET (all:
# everything, as scripts/build.sh does).
build_tree() {
  local dir="$1" target="$2"
  shift 2
  if [[ "$target" == all ]]; then
    bash "$root/scripts/build.sh" "$dir" "$@"
  else
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null &&
      cmake --build "$dir" -j "$(nproc)" --target "$target" -- --no-print-directory
  fi
}

# rerun_failed LOG [VAR=VALUE...]: within ctest_stage, runs the failed tests of its build once
# more (with the variables given) into LOG; their status and failed count replace the stage's.
rerun_failed() {
  local rerun_log="$1"
  shift
  (cd "$dir" && env "$@" ctest --output-on-failure --rerun-failed) 2>&1 | tee "$rerun_log" | tee -a "$log"
  status=${PIPESTATUS[0]}
  line="$(grep -E "$closing" "$rerun_log" | tail -n 1 || true)"
  [[ -z "$line" ]] || failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
}

# ctest_stage NAME BUILD_DIR TARGET LABEL [cmake options...]: builds TARGET into BUILD_DIR and
# runs the tests with ctest label LABEL (empty: all of them). ctest's "N% tests passed, F tests
# failed out of T" gives the counts.
ctest_stage() {
  local name="$1" dir="$2" target="$3" label="$4" status=0
  shift 4
  local log="$dir/test-stage.log" select=()
  [[ -z "$label" ]] || select=(-L "$label")
  mkdir -p "$dir"
  : >"$log"
  local closing='tests passed, [0-9]+ tests? failed out of [0-9]+'
  if build_tree "$dir" "$target" "$@" 2>&1 | tee -a "$log"; then
    (cd "$dir" && ctest --output-on-failure -j "$(nproc)" "${select[@]}") 2>&1 | tee -a "$log"
    status=${PIPESTATUS[0]}
  else
    status=1
  fi
  # passed = total - failed: ctest states the failed count and the total.
  local line passed=0 failed=0 total=0
  line="$(grep -E "$closing" "$log" | tail -n 1 || true)"
  if [[ -n "$line" ]]; then
    failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")"
  fi
  # The sanitizers' own runtime can fail a test without any finding (RERUN_WHEN, a pattern of
  # its message): only then are the failed tests run once more, and their second run counts.
  if [[ $status -ne 0 && -n "${RERUN_WHEN:-}" && $failed -gt 0 ]] && grep -qE "$RERUN_WHEN" "$log"; then
    echo "$name: the sanitizer runtime itself failed ($RERUN_WHEN); the failed tests once more:" | tee -a "$log"
    rerun_failed "$log.rerun"
    # Failed again with the runtime's own crash: once more with the leak check off
    # (RERUN_LAST_OPTIONS), so that these tests still answer to their assertions and to the
    # other sanitizers. They are named, and a failure of this run counts.
    if [[ $status -ne 0 && -n "${RERUN_LAST_OPTIONS:-}" && $failed -gt 0 ]] && grep -qE "$RERUN_WHEN" "$log.rerun"; then
      echo "$name: the sanitizer runtime failed again; the failed tests once more with $RERUN_LAST_OPTIONS:" | tee -a "$log"
      grep -E '^[[:space:]]+[0-9]+ - ' "$log.rerun" | tee -a "$log" || true
      rerun_failed "$log.last" $RERUN_LAST_OPTIONS
    fi
  fi
  passed=$((total - failed))
  printf '%s passed, %s failed\n' "$passed" "$failed" >"$log.counts"
  record "$name" "$status" "$log.counts" '^([0-9]+) passed, ([0-9]+) failed'
}

# The suite (unit, GL, end-to-end, packaging tests).
ctest_stage normal "$root/build" all ""

# The same suite again, built with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer;
# any finding fails its test. Only the GL driver's own leaks are suppressed, by library name.
# LeakSanitizer's exit-time check can itself crash while it reads the thread-local memory of the
# driver's threads as they end ("Tracer caught signal", no leak found); that alone reruns the
# failed tests once. On some machines a test meets the crash every time (seen for the child
# quad's render and the check's per-frame allocation test: the tracer reads a garbage record of
# the main thread's dynamic TLS, whatever the qel-host version): tests it fails twice run a
# third time without the leak check, AddressSanitizer and UndefinedBehaviorSanitizer still on.
# A finding of the sanitizers is reported and fails, run after run.
RERUN_WHEN='LeakSanitizer has encountered a fatal error' \
RERUN_LAST_OPTIONS="LSAN_OPTIONS=detect_leaks=0" \
LSAN_OPTIONS="suppressions=$root/tests/lsan-mesa.supp" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest_stage sanitized "$root/build-asan" all "" -DQEL_SANITIZE=ON

# The thread tests (ctest label `threads`, built by the target qel_thread_tests) again, built
# with ThreadSanitizer in build-tsan; any report fails its test. Only races inside the GL driver
# stack are suppressed, by library name.
TSAN_OPTIONS="suppressions=$root/tests/tsan-mesa.supp" \
  ctest_stage threads "$root/build-tsan" qel_thread_tests threads -DQEL_SANITIZE_THREAD=ON

# The fuzz targets, each for a short fixed number of inputs (clang, in build-fuzz); its last
# line counts the targets.
fuzz_log="${QEL_FUZZ_BUILD_DIR:-$root/build-fuzz}/test-stage.log"
mkdir -p "$(dirname "$fuzz_log")"
bash "$root/scripts/fuzz.sh" --ci 2>&1 | tee "$fuzz_log"
record fuzzers "${PIPESTATUS[0]}" "$fuzz_log" '^fuzz: ([0-9]+) targets? passed, ([0-9]+) failed'

echo
echo "summary:"
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed"
exit "$any_failed"
