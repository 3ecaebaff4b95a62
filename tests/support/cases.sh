# Helpers for the suites whose cases each run in a subshell, their output in
# a log of their own. Sourced.

# Inside a case: bad notes a fault and goes on; skip ends the case as skipped.
FAILS=0
bad() { echo "    $*"; FAILS=$((FAILS + 1)); }
skip() { echo "    $*"; exit 77; }

# tally NAME RC LOG: one line for a case that ended with RC (0 passed, 77
# skipped, else failed), counted in passed or failed: a pass with the log's
# "note:" lines, a skip with its reason, a failure with the whole log.
passed=0 failed=0
tally() {
  local name=$1 rc=$2 log=$3
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    echo "PASS  $name"
    grep '^    note: ' "$log" | sed 's/^    note: /      /'
  elif [ "$rc" -eq 77 ]; then
    echo "SKIP  $name ($(tail -n 1 "$log" | sed 's/^ *//'))"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
    cat "$log"
  fi
}
