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
#   bytes FILE       a file's bytes as decimal numbers, "13 10 ..."
#   summary          the last line
#
# When the caller sets KAV_CASE_FILE, the name of the case under way is
# kept there (./test names it when a suite runs out of time).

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

bad() { echo "    $*"; FAILS=$((FAILS + 1)); }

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

bytes() { od -An -v -tu1 "$1" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

summary() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}
