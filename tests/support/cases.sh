# The one harness of the shell suites. Sourced.
#
# Every case ends in one line, and is counted:
#   PASS  NAME
#   FAIL  NAME: WHY            (followed by the case's log, when it has one)
#   SKIP  NAME (WHY)
# and the suite ends with `summary`: "N passed, M failed, K skipped", its
# status 0 only when nothing failed.
#
# The words:
#   pass NAME, fail NAME [WHY], skip NAME WHY
#                    a case the suite judged itself
#   check NAME FUNCTION [ARGS...]
#                    a case that is one function: it prints why it fails and
#                    returns non-zero, or prints nothing and returns 0 (it may
#                    call skip WHY)
#   run_case NAME FUNCTION [ARGS...]
#                    a case run in a subshell of its own, its output in a log;
#                    inside it, bad WHY notes a fault and the case goes on,
#                    skip WHY ends the case as skipped
#   same WHAT EXPECTED ACTUAL
#                    true when the two are equal, else says how they differ
#   bytes FILE       a file's bytes as decimal numbers, "13 10 ..."
#   text_bytes TEXT  the same for a printf format ('abc\r\n')
#   summary          the last line
#
# The date: every suite sets it with tests/support/bin/faketime, first on
# the PATH from here on ("faketime DATE PROGRAM ARGS..."). JOB_DATES are the
# dates each build's whole job is run on, weekday DATE gives the weekday
# (0 Sunday) and DAY_NAMES the day files' names.
#
# When the caller sets KAV_CASE_FILE, the name of the case under way is
# kept there (./test names it when a suite runs out of time).

PATH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/bin:$PATH

# Every weekday, the ends of DOS's years (1980, 2099), the turns of the
# centuries, leap days (2000 is one, as every fourth century is; 2100 is not).
JOB_DATES="1980-01-01 1980-02-29 1995-03-15 1996-01-01 1999-12-31 2000-01-01 2000-02-29 2000-03-01 2024-02-29
2026-12-20 2026-12-21 2026-12-22 2026-12-23 2026-12-24 2026-12-25 2026-12-26 2099-12-31 2100-03-01"
DAY_NAMES=(sun mon tue wed thu fri sat)
weekday() { date -u -d "$1" +%w; }

passed=0 failed=0 skipped=0
FAILS=0
in_case=""

announce() { [ -n "${KAV_CASE_FILE:-}" ] && printf '%s\n' "$1" >"$KAV_CASE_FILE"; return 0; }

pass() { passed=$((passed + 1)); echo "PASS  $1"; announce "after: $1"; }
fail() {
  local name=$1
  shift
  failed=$((failed + 1))
  echo "FAIL  $name${*:+: $*}"
  announce "after: $name"
}

# skip NAME WHY records a skipped case; inside a case (check, run_case),
# skip WHY ends that case as skipped.
skip() {
  if [ -n "$in_case" ]; then
    echo "    $*"
    exit 77
  fi
  skipped=$((skipped + 1))
  echo "SKIP  $1 (${2:-no reason given})"
  announce "after: $1"
}

# bad WHY: inside a case, a fault noted (the case goes on, and fails); outside
# one, a failed case of its own, so that a fault is never lost.
bad() {
  if [ -z "$in_case" ]; then fail "$*"; return 0; fi
  echo "    $*"
  FAILS=$((FAILS + 1))
}

# tally NAME RC LOG: the line for a case that ended with RC (0 passed, 77
# skipped, else failed): a pass with the log's "note:" lines, a skip with its
# reason (the log's last line), a failure with the whole log.
tally() {
  local name=$1 rc=$2 log=$3
  if [ "$rc" -eq 0 ]; then
    pass "$name"
    grep '^    note: ' "$log" | sed 's/^    note: /      /'
  elif [ "$rc" -eq 77 ]; then
    skip "$name" "$(tail -n 1 "$log" | sed 's/^ *//')"
  else
    fail "$name"
    cat "$log"
  fi
  return 0
}

check() {
  local name=$1 why rc
  shift
  announce "$name"
  why=$(in_case=1; "$@" 2>&1)
  rc=$?
  if [ "$rc" -eq 0 ]; then pass "$name"
  elif [ "$rc" -eq 77 ]; then skip "$name" "$(printf '%s\n' "$why" | tail -n 1 | sed 's/^ *//')"
  else fail "$name" "${why:-failed}"; fi
  return 0
}

run_case() {
  local name=$1 log rc
  shift
  announce "$name"
  log=$(mktemp)
  (in_case=1; FAILS=0; "$@"; exit $((FAILS > 0))) >"$log" 2>&1
  rc=$?
  tally "$name" "$rc" "$log"
  rm -f "$log"
}

same() {
  [ "$2" = "$3" ] && return 0
  echo "$1: expected [$2], got [$3]"
  return 1
}

bytes() { od -An -v -tu1 "$1" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# shellcheck disable=SC2059
text_bytes() { printf "$1" | bytes /dev/stdin; }

summary() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}
