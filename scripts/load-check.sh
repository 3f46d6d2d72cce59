#!/usr/bin/env bash
# Runs the built sanitized suite N times in a row at a chosen parallelism and prints each test
# that failed, with its messages, then how often each failed. A test that passes alone but fails
# here depends on the machine's load: run this before landing a change to a test that waits.
#
#   bash scripts/load-check.sh [N] [JOBS] [ctest arguments...]
#
# N runs (10 unless given) of `ctest -j JOBS` (three per core unless given), in build-asan/ or
# BRISKO_TEST_BUILD_DIR; e.g. `bash scripts/load-check.sh 5 12 -R dashboard`. It builds nothing:
# build first (scripts/test.sh or scripts/build.sh). The full output of every run stays in the
# printed folder. Exits non-zero when any run failed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRISKO_TEST_BUILD_DIR:-$root/build-asan}"
runs="${1:-10}"
jobs="${2:-$(($(nproc) * 3))}"
shift $(($# < 2 ? $# : 2))

if ! [[ "$runs" =~ ^[1-9][0-9]*$ && "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [N] [JOBS] [ctest arguments...] (N and JOBS are positive whole numbers)" >&2
  exit 2
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "no built tests in $build: build it first (BRISKO_TEST_BUILD_DIR picks another folder)" >&2
  exit 2
fi

logs="$(mktemp -d "${TMPDIR:-/tmp}/brisko-load-check.XXXXXX")"
summary="$logs/failures"
: >"$summary"
failedRuns=0
echo "$runs run(s) of ctest -j$jobs in $build; logs in $logs"

for ((run = 1; run <= runs; run++)); do
  log="$logs/run-$run.log"
  start=$(date +%s)
  (cd "$build" && ctest --output-on-failure --timeout 300 -j "$jobs" "$@") >"$log" 2>&1
  status=$?
  load="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)"
  tally="$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)"
  echo "run $run: ${tally:-no summary (ctest status $status)}, $(($(date +%s) - start)) s, load $load"
  [ "$status" -eq 0 ] && continue
  failedRuns=$((failedRuns + 1))
  # Each failed test's block: its status line and the output ctest prints after it, up to the
  # next test's status line. Only the lines that say what went wrong are shown (all of a short
  # block); the whole block is in the log.
  awk -v run="$run" -v summary="$summary" '
    function flush(   i, shown) {
      if (name == "") return
      print "---- run " run ": " name " (" state ")"
      shown = 0
      for (i = 1; i <= n; i++) {
        if (n <= 25 || lines[i] ~ /FAIL!|Totals: |Loc: |Actual |Expected |QFATAL|ERROR: |SUMMARY: |runtime error|Sanitizer|#[0-9]+ 0x[0-9a-f]+ in [^ ]*(brisko|Test|test_|src\/|tests\/)|XPASS|Caught unhandled|Received signal|Timeout|Exception|terminate called|what\(\)/) {
          print "    " lines[i]
          shown++
        }
      }
      if (shown == 0)
        for (i = (n > 15 ? n - 15 : 1); i <= n; i++) print "    " lines[i]
      print name >> summary
      name = ""
      n = 0
    }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      flush()
      if ($0 ~ /\*\*\*|Failed|Not Run/) {
        line = $0
        sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", line)
        name = line
        sub(/ .*/, "", name)
        state = line
        sub(/^[^ ]+ \.*/, "", state)
        gsub(/^ +| +$/, "", state)
      }
      next
    }
    /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { flush(); next }
    name != "" && $0 !~ /^[[:space:]]*$/ { lines[++n] = $0 }
    END { flush() }
  ' "$log"
  if ! grep -qE '^ *[0-9]+/[0-9]+ Test +#' "$log"; then
    echo "---- run $run: ctest ran no test (status $status):"
    tail -n 20 "$log" | sed 's/^/    /'
  fi
done

echo
if [ "$failedRuns" -eq 0 ]; then
  echo "all $runs run(s) passed"
  exit 0
fi
echo "$failedRuns of $runs run(s) failed; failures per test:"
sort "$summary" | uniq -c | sort -rn
exit 1
