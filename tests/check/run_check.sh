#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs qel-host check on one plug-in and judges the run from its JSON and JUnit files, read by
# jq and xmllint, and from what it printed:
#   run_check.sh HOST PLUGIN FAILING WARNING MESSAGE [check options...]
# FAILING: the names of the tests that must fail, comma-separated ("" for none); WARNING: the
# same for the tests that must warn; MESSAGE: an extended regular expression the failing
# test's message must match ("" when none fails). Every test of the catalogue must have a
# result (the run went to its end), the exit code must be 1 when a test fails and 0
# otherwise, and the JUnit file must be well-formed XML with the same counts as the JSON, in
# total and in each suite.
# From the environment: QEL_CHECK_JUDGE, jq expressions that must be true of the JSON;
# QEL_CHECK_STDERR, an extended regular expression standard error must match;
# QEL_CHECK_TABLE_LACKS, one the table must not match. Every process a test plug-in notes in
# QEL_TEST_PID_FILE (see plugins/leftover_pids.h) must be gone when the run has ended, and the
# lock a plug-in holds on QEL_TEST_LOCK_FILE (plugins/supervisor_faults.cpp) free within 10 s,
# all its holders gone. The run
# has QEL_CHECK_TIME_LIMIT seconds (default 240), so that a validator stopped or hung fails
# here, not at ctest's limit.
set -euo pipefail
host="$1" plugin="$2" failing="$3" warning="$4" message="$5"
shift 5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "run_check: $*" >&2; exit 1; }

status=0
export QEL_TEST_PID_FILE="$work/pids" QEL_TEST_LOCK_FILE="$work/lock"
# A shell between the time limit and qel-host, so that a plug-in that stops qel-host's parent
# too stops that shell, not the time limit (which ends its whole process group).
timeout -k 5 "${QEL_CHECK_TIME_LIMIT:-240}" bash -c '"$@"; exit $?' -- \
  "$host" check --plugin "$plugin" --json "$work/run.json" --junit "$work/run.xml" "$@" >"$work/table.txt" \
  2>"$work/stderr.txt" || status=$?
cat "$work/table.txt"
cat "$work/stderr.txt" >&2
[[ $status -ne 124 && $status -ne 137 ]] || fail "qel-host check did not end within ${QEL_CHECK_TIME_LIMIT:-240} s"
if [[ -s "$work/pids" ]]; then
  while read -r pid; do
    ! kill -0 "$pid" 2>/dev/null || { kill -9 "$pid"; fail "process $pid that the plug-in started is still running"; }
  done <"$work/pids"
fi
flock -w 10 "$QEL_TEST_LOCK_FILE" true || fail "processes the plug-in started still hold its lock 10 s after the run"
if [[ -n "${QEL_CHECK_STDERR:-}" ]]; then
  grep -Eq -- "$QEL_CHECK_STDERR" "$work/stderr.txt" || fail "standard error does not match /$QEL_CHECK_STDERR/"
fi
if [[ -n "${QEL_CHECK_TABLE_LACKS:-}" ]]; then
  ! grep -Eq -- "$QEL_CHECK_TABLE_LACKS" "$work/table.txt" || fail "the table matches /$QEL_CHECK_TABLE_LACKS/"
fi
[[ -s "$work/run.json" ]] || fail "no JSON written (exit code $status)"

# The run went to its end: a result for every test the help lists, in that order.
mapfile -t listed < <("$host" check --help | sed -n 's/^    \([a-z_]*\.[a-z_]*\) .*/\1/p')
mapfile -t reported < <(jq -r '.results[].name' "$work/run.json")
[[ ${#listed[@]} -gt 20 ]] || fail "the help lists only ${#listed[@]} tests"
[[ "${listed[*]}" == "${reported[*]}" ]] || fail "the results are not one for each test listed: ${reported[*]}"

sorted() { tr ',' '\n' <<<"$1" | sed '/^$/d' | sort | paste -sd, -; }
got_failing="$(jq -r '.results[] | select(.verdict == "fail") | .name' "$work/run.json" | sort | paste -sd, -)"
got_warning="$(jq -r '.results[] | select(.verdict == "warn") | .name' "$work/run.json" | sort | paste -sd, -)"
[[ "$got_failing" == "$(sorted "$failing")" ]] || fail "failed: '$got_failing', expected '$(sorted "$failing")'"
[[ "$got_warning" == "$(sorted "$warning")" ]] || fail "warned: '$got_warning', expected '$(sorted "$warning")'"
if [[ -n "$failing" ]]; then
  [[ $status -eq 1 ]] || fail "exit code $status with a failing test, expected 1"
  first="${failing%%,*}"
  got_message="$(jq -r --arg name "$first" '.results[] | select(.name == $name) | .message' "$work/run.json")"
  grep -Eq -- "$message" <<<"$got_message" || fail "the message of $first, '$got_message', does not match /$message/"
  grep -Eq "^$first +fail " "$work/table.txt" || fail "the table has no fail row for $first"
else
  [[ $status -eq 0 ]] || fail "exit code $status with no failing test, expected 0"
fi

xmllint --noout "$work/run.xml" || fail "the JUnit file is not well-formed XML"
count() { xmllint --xpath "$1" "$work/run.xml"; }
[[ "$(count 'count(//testcase)')" == "$(jq '.results | length' "$work/run.json")" ]] || fail "JUnit and JSON differ in test count"
[[ "$(count 'count(//testcase[failure])')" == "$(jq '.summary.fail' "$work/run.json")" ]] || fail "JUnit and JSON differ in failures"
[[ "$(count 'count(//testcase[skipped])')" == "$(jq '.summary.skipped' "$work/run.json")" ]] || fail "JUnit and JSON differ in skipped"
[[ "$(count 'string(/testsuites/@failures)')" == "$(jq '.summary.fail' "$work/run.json")" ]] || fail "JUnit's failure total is wrong"
[[ "$(count 'string(/testsuites/@skipped)')" == "$(jq '.summary.skipped' "$work/run.json")" ]] || fail "JUnit's skipped total is wrong"
# A warned test shows its warning where CI pages show a test's output: its standard error.
[[ "$(count 'string(/testsuites/@warnings)')" == "$(jq '.summary.warn' "$work/run.json")" ]] || fail "JUnit's warnings total is wrong"
[[ "$(count 'count(//testcase[system-err])')" == "$(jq '.summary.warn' "$work/run.json")" ]] || fail "JUnit and JSON differ in warned tests"
# Each suite's own counts, as CI tools read them: against its test cases and the JSON's group.
for group in $(jq -r '[.results[].group] | unique | .[]' "$work/run.json"); do
  suite="/testsuites/testsuite[@name='$group']"
  for kind in tests:fail:failure failures:fail:failure skipped:skipped:skipped warnings:warn:system-err; do
    IFS=: read -r attribute verdict element <<<"$kind"
    if [[ $attribute == tests ]]; then
      want="$(jq --arg g "$group" '[.results[] | select(.group == $g)] | length' "$work/run.json")"
      cases="$(count "count($suite/testcase)")"
    else
      want="$(jq --arg g "$group" --arg v "$verdict" '[.results[] | select(.group == $g and .verdict == $v)] | length' "$work/run.json")"
      cases="$(count "count($suite/testcase[$element])")"
    fi
    [[ "$(count "string($suite/@$attribute)")" == "$want" && "$cases" == "$want" ]] \
      || fail "JUnit suite $group: $attribute $(count "string($suite/@$attribute)"), $cases test cases, $want in the JSON"
  done
done

# Extra judgements given by the caller as jq expressions that must be true.
for judgement in ${QEL_CHECK_JUDGE:+"$QEL_CHECK_JUDGE"}; do
  [[ "$(jq -r "$judgement" "$work/run.json")" == "true" ]] || fail "not true of the run: $judgement"
done
echo "run_check: as expected"
