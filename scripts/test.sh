#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite, set-up included: installs missing packages, builds, runs the tests in
# stages (normal, sanitized, threads, fuzzers), then sums the stages up at the bottom (each
# stage's count, verdict and log, and a last line "N passed, N failed" over all of them). Exits
# non-zero when any stage failed.
#
# Each stage starts with a banner line; its build's and its tests' whole output goes to its log
# (test-stage.log in its build folder). The terminal shows only what went wrong: each failed
# test with the start and end of its output, or the errors of a build that failed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/ensure-deps.sh" || exit 1

# A function's standard output is its result where it has one (a stage's "STATUS PASSED FAILED
# SECONDS"); what it has to tell on the way goes to the terminal, descriptor 3.
exec 3>&1

# Lines of a test's output shown on the terminal: the start (a sanitizer's report begins with
# what it found) and the end (a test's assertions and verdict); the rest is in the log.
head_lines=15
tail_lines=25
line_width=120
# Failed tests shown with their output; any further ones are named only.
shown_tests=10

# stage_log DIR: the log of the stage built in DIR.
stage_log() {
  echo "$1/test-stage.log"
}

# relative PATH: PATH from the source folder, as the terminal shows it.
relative() {
  local path="$1"
  echo "${path#"$root"/}"
}

# note LOG TEXT...: a line for the terminal, kept in LOG too.
note() {
  local log="$1"
  shift
  echo "$*" | tee -a "$log" >&3
}

# trimmed LOG: standard input indented, each line cut to line_width characters; when longer
# than head_lines + tail_lines lines, its start and end with the count of those left out and
# where they are (LOG).
trimmed() {
  local log="$1"
  awk -v first="$head_lines" -v last="$tail_lines" -v width="$line_width" -v where="$(relative "$log")" '
    { line[NR] = length($0) > width ? substr($0, 1, width - 3) "..." : $0 }
    END {
      for (i = 1; i <= NR; i++) {
        if (NR > first + last && i == first + 1) {
          printf "      [... %d lines left out; the whole output is in %s]\n", NR - first - last, where
          i = NR - last + 1
        }
        print "      " line[i]
      }
    }'
}

# ctest_counts LOG: "FAILED TOTAL" from the last closing line of ctest in LOG ("N% tests
# passed, F tests failed out of T"); nothing when there is none (ctest did not get that far).
ctest_counts() {
  local log="$1" line
  line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)" || return 0
  sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$line"
}

# build_tree DIR TARGET [cmake options...]: configures DIR and builds TARGET (all: everything)
# into it. Returns the build's status.
build_tree() {
  local dir="$1" target="$2"
  shift 2
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null &&
    cmake --build "$dir" -j "$(nproc)" --target "$target" -- --no-print-directory
}

# failed_names LOG: the names of the tests ctest's closing list in LOG says failed ("  447 -
# NAME (Failed)"), one a line, sorted.
failed_names() {
  grep -E '^[[:space:]]+[0-9]+ - ' "$1" | sed -E 's/^[[:space:]]+[0-9]+ - (.*) \([^()]*\)$/\1/' | sort -u
}

# rerun_failed DIR LOG RERUN_LOG [VAR=VALUE...]: runs the failed tests of DIR once more (with
# the variables given) into RERUN_LOG, which is added to LOG too. Returns ctest's status.
rerun_failed() {
  local dir="$1" log="$2" rerun_log="$3" status
  shift 3
  (cd "$dir" && env "$@" ctest --output-on-failure --rerun-failed) >"$rerun_log" 2>&1
  status=$?
  cat "$rerun_log" >>"$log"
  return "$status"
}

# ctest_stage NAME DIR TARGET LABEL [cmake options...]: builds TARGET into DIR and runs the
# tests with ctest label LABEL (empty: all of them), all output into the stage's log. Prints
# "STATUS PASSED FAILED SECONDS" (STATUS 0: the stage passed); ctest's closing line gives the
# failed count and the total. A stage that failed before ctest counted anything counts as one
# failure.
#
# The sanitizers' own runtime can fail a test without any finding. RERUN_WHEN in the call's
# environment, a pattern of its message, asks for the failed tests to run once more when the
# log shows it; their second run counts. RERUN_LAST_OPTIONS (VAR=VALUE...) asks for a third run
# with those variables of the tests that met it again. Every test that passed only when run
# again is written to the stage's "$log.reruns" ("NAME: how it passed"), which the summary
# shows, so that a test newly meeting the runtime's crash is seen, not hidden by the rerun.
ctest_stage() {
  local name="$1" dir="$2" target="$3" label="$4"
  shift 4
  local log select=() start=$SECONDS status failed=0 total=0 counted
  log="$(stage_log "$dir")"
  [[ -z "$label" ]] || select=(-L "$label")
  mkdir -p "$dir"
  : >"$log"
  rm -f "$log.rerun" "$log.last" "$log.reruns"
  if build_tree "$dir" "$target" "$@" >>"$log" 2>&1; then
    (cd "$dir" && ctest --output-on-failure -j "$(nproc)" "${select[@]}") >>"$log" 2>&1
    status=$?
  else
    status=1
  fi
  counted="$(ctest_counts "$log")"
  [[ -z "$counted" ]] || read -r failed total <<<"$counted"
  if [[ $status -ne 0 && -n "${RERUN_WHEN:-}" && $failed -gt 0 ]] && grep -qE "$RERUN_WHEN" "$log"; then
    note "$log" "$name: the sanitizer runtime itself failed ($RERUN_WHEN); the $failed failed tests once more"
    local first_failed
    first_failed="$(failed_names "$log")"
    rerun_failed "$dir" "$log" "$log.rerun"
    status=$?
    counted="$(ctest_counts "$log.rerun")"
    [[ -z "$counted" ]] || read -r failed _ <<<"$counted"
    comm -23 <(echo "$first_failed") <(failed_names "$log.rerun") | sed '/^$/d; s/$/: passed when run again/' \
      >>"$log.reruns"
    # Failed again with the runtime's own crash: once more with RERUN_LAST_OPTIONS (the leak
    # check off), so that these tests still answer to their assertions and to the other
    # sanitizers. They are named, and a failure of this run counts.
    if [[ $status -ne 0 && -n "${RERUN_LAST_OPTIONS:-}" && $failed -gt 0 ]] && grep -qE "$RERUN_WHEN" "$log.rerun"; then
      note "$log" "$name: the sanitizer runtime failed again; these once more with $RERUN_LAST_OPTIONS:"
      grep -E '^[[:space:]]+[0-9]+ - ' "$log.rerun" | sed -E 's/^[[:space:]]+/    /' | tee -a "$log" >&3
      # shellcheck disable=SC2086 # VAR=VALUE words, split on purpose
      rerun_failed "$dir" "$log" "$log.last" $RERUN_LAST_OPTIONS
      status=$?
      counted="$(ctest_counts "$log.last")"
      [[ -z "$counted" ]] || read -r failed _ <<<"$counted"
      comm -23 <(failed_names "$log.rerun") <(failed_names "$log.last") |
        sed "/^\$/d; s|\$|: passed only a third time, with $RERUN_LAST_OPTIONS|" >>"$log.reruns"
    fi
  fi
  local passed=$((total - failed))
  [[ $status -eq 0 || $failed -gt 0 ]] || failed=1
  echo "$status $passed $failed $((SECONDS - start))"
}

# fuzz_stage DIR: the fuzz targets, each for a short fixed number of inputs (clang, built in
# DIR), all output into the stage's log. Prints "STATUS PASSED FAILED SECONDS" from fuzz.sh's
# last line, "fuzz: N targets passed, N failed".
fuzz_stage() {
  local dir="$1" log start=$SECONDS status passed=0 failed=0 line
  log="$(stage_log "$dir")"
  mkdir -p "$dir"
  QEL_FUZZ_BUILD_DIR="$dir" bash "$root/scripts/fuzz.sh" --ci >"$log" 2>&1
  status=$?
  line="$(grep -E '^fuzz: [0-9]+ targets? passed, [0-9]+ failed' "$log" | tail -n 1)"
  if [[ -n "$line" ]]; then
    read -r passed failed <<<"$(sed -E 's/^fuzz: ([0-9]+) targets? passed, ([0-9]+) failed.*/\1 \2/' <<<"$line")"
  fi
  [[ $status -eq 0 || $failed -gt 0 ]] || failed=1
  echo "$status $passed $failed $((SECONDS - start))"
}

# failed_tests DIR LOG: each test that failed in ctest's last run in DIR, with the start and end
# of its output (from ctest's own record of the run, Testing/Temporary/LastTest.log).
failed_tests() {
  local dir="$1" log="$2" record="$1/Testing/Temporary/LastTest.log"
  local list="$1/Testing/Temporary/LastTestsFailed.log" count=0 number name why
  [[ -f "$list" ]] || { echo "    (ctest names no failed test: see $(relative "$log"))"; return; }
  while IFS=: read -r number name; do
    count=$((count + 1))
    # How it failed, from ctest's list at the end of its run: "  447 - NAME (Timeout)".
    why="$(grep -E "^[[:space:]]+$number - " "$log" | tail -n 1 | sed -E 's/.* \(([^()]*)\)$/\1/')"
    echo "    ${why:-Failed}: $name"
    [[ $count -le $shown_tests ]] || continue
    # The lines between "Output:" and its ruler, and "<end of output>", of this test's entry.
    awk -v name="$name" '
      /^[0-9]+\/[0-9]+ Testing: / { current = substr($0, index($0, "Testing: ") + 9); next }
      current == name && /^Output:$/ { getline; inside = 1; next }
      inside && /^<end of output>$/ { inside = 0; current = ""; next }
      inside { print }' "$record" | trimmed "$log"
  done <"$list"
  [[ $count -le $shown_tests ]] || echo "    (the output of the first $shown_tests shown; all of it in $(relative "$log"))"
}

# show_failures NAME DIR: what went wrong in the stage built in DIR: its failed tests, or, when
# ctest did not run (the build failed), the build's error lines.
show_failures() {
  local name="$1" dir="$2" log
  log="$(stage_log "$dir")"
  if [[ "$name" == fuzzers ]]; then
    # shellcheck disable=SC2094 # the log is only named in the text, not written
    trimmed "$log" <"$log"
  elif [[ -n "$(ctest_counts "$log")" ]]; then
    failed_tests "$dir" "$log"
  else
    echo "    the build failed:"
    { grep -E ': (fatal )?error|CMake Error|Error [0-9]+|undefined reference' "$log" || tail -n "$tail_lines" "$log"; } |
      trimmed "$log"
  fi
}

# banner NAME DIR WHAT: the line that opens a stage.
banner() {
  local name="$1" dir="$2" what="$3"
  echo
  echo "=== $name: $what, in $(relative "$dir")/ (log: $(relative "$(stage_log "$dir")"))"
}

# stage_line NAME RESULT LOG: the stage's line of the summary.
stage_line() {
  local name="$1" result="$2" log="$3" status passed failed seconds verdict=passed
  read -r status passed failed seconds <<<"$result"
  [[ $status -eq 0 ]] || verdict=FAILED
  printf '  %-10s %6d passed, %d failed  %-6s  %3d s  %s\n' "$name" "$passed" "$failed" "$verdict" "$seconds" \
    "$(relative "$log")"
}

# finish_stage NAME DIR RESULT: after a stage, what went wrong in it (if anything) and its line.
finish_stage() {
  local name="$1" dir="$2" result="$3" status
  read -r status _ <<<"$result"
  [[ $status -eq 0 ]] || show_failures "$name" "$dir"
  stage_line "$name" "$result" "$(stage_log "$dir")"
}

# The stages in order: "NAME|DIR|RESULT" each.
stages=()

# The suite (unit, GL, end-to-end, packaging tests).
banner normal "$root/build" "the whole suite"
result="$(ctest_stage normal "$root/build" all "")"
finish_stage normal "$root/build" "$result"
stages+=("normal|$root/build|$result")

# The same suite again, built with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer;
# any finding fails its test. Only the GL driver's own leaks are suppressed, by library name.
# LeakSanitizer's exit-time check (gcc 12's runtime) crashed reading the main thread's record of
# a loaded library's dynamic TLS ("Tracer caught signal 11", "LeakSanitizer has encountered a
# fatal error", no leak found), more often the fewer the CPUs: the record the runtime keeps from
# its __tls_get_addr interceptor is garbage on this C library for some libraries (once the
# plug-in's, which holds no TLS now; still LLVM's, which llvmpipe loads). intercept_tls_get_addr=0
# turns that record off; the leak check still reaches those blocks, which the C library
# allocates on the heap and the thread's static TLS points to. Should the crash still come,
# its message reruns the failed tests once; tests it fails twice run a third time without the
# leak check, AddressSanitizer and UndefinedBehaviorSanitizer still on. The summary names every
# test that passed only when run again. A finding of the sanitizers is reported and fails, run
# after run.
banner sanitized "$root/build-asan" "the whole suite under AddressSanitizer, LeakSanitizer and UBSan"
result="$(RERUN_WHEN='LeakSanitizer has encountered a fatal error' \
  RERUN_LAST_OPTIONS="LSAN_OPTIONS=detect_leaks=0" \
  LSAN_OPTIONS="suppressions=$root/tests/lsan-mesa.supp:intercept_tls_get_addr=0" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest_stage sanitized "$root/build-asan" all "" -DQEL_SANITIZE=ON)"
finish_stage sanitized "$root/build-asan" "$result"
stages+=("sanitized|$root/build-asan|$result")

# The thread tests (ctest label `threads`, built by the target qel_thread_tests) again, built
# with ThreadSanitizer in build-tsan; any report fails its test. Only races inside the GL driver
# stack are suppressed, by library name.
banner threads "$root/build-tsan" "the thread tests under ThreadSanitizer"
result="$(TSAN_OPTIONS="suppressions=$root/tests/tsan-mesa.supp" \
  ctest_stage threads "$root/build-tsan" qel_thread_tests threads -DQEL_SANITIZE_THREAD=ON)"
finish_stage threads "$root/build-tsan" "$result"
stages+=("threads|$root/build-tsan|$result")

# The fuzz targets, each for a short fixed number of inputs; fuzz.sh's last line counts them.
fuzz_dir="${QEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
banner fuzzers "$fuzz_dir" "the fuzz targets, 50,000 inputs each"
result="$(fuzz_stage "$fuzz_dir")"
finish_stage fuzzers "$fuzz_dir" "$result"
stages+=("fuzzers|$fuzz_dir|$result")

echo
echo "summary (each stage's whole output is in its log):"
total_passed=0
total_failed=0
any_failed=0
for stage in "${stages[@]}"; do
  IFS='|' read -r name dir result <<<"$stage"
  read -r status passed failed _ <<<"$result"
  stage_line "$name" "$result" "$(stage_log "$dir")"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  [[ $status -eq 0 ]] || any_failed=1
done
# The tests that passed only when run again: a name new here is a new flake.
for stage in "${stages[@]}"; do
  IFS='|' read -r name dir _ <<<"$stage"
  reruns="$(stage_log "$dir").reruns"
  [[ -s "$reruns" ]] || continue
  echo "  $name: $(wc -l <"$reruns") passed only when run again (the sanitizer runtime's own crash; see $(relative "$reruns")):"
  sed 's/^/    /' "$reruns"
done
echo "$total_passed passed, $total_failed failed"
exit "$any_failed"
