#!/usr/bin/env bash
# End-to-end runs of the host program under faketime: the day line, today.bat,
# the return code (the interpreter's own when it fails), NO87 and the reports
# of a command that could not start.
# Usage: tests/host/test_e2e.sh BUILD_DIR   (holding kav and kavsh)
set -u
build=$(realpath "${1:-build/host}")
kav=$build/kav
kavsh=$build/kavsh
demo=$(realpath "$(dirname "$0")/../../demo")
export ASAN_OPTIONS=verify_asan_link_order=0
. "$(dirname "$0")/../support/cases.sh"  # pass, fail, bytes, faketime, JOB_DATES, summary
scratch=$(mktemp -d)
# Standard error: every run whose case does not judge it itself (ERR_JUDGED=1
# run ..., or another file) adds it to case-err.txt, and a case that would
# pass with anything there fails instead; each case starts with none.
: >"$scratch/case-err.txt"
quiet_runs=0 loud_runs=()
keep_err() {  # keep_err LABEL: the last run's standard error, for its case
  quiet_runs=$((quiet_runs + 1))
  [ -s "$scratch/err.txt" ] || return 0
  loud_runs+=("$1")
  cat "$scratch/err.txt" >>"$scratch/case-err.txt"
}
eval "harness_$(declare -f pass)"
eval "harness_$(declare -f fail)"
pass() {
  if [ -s "$scratch/case-err.txt" ]; then
    harness_fail "$1" "standard error: $(head -c 300 "$scratch/case-err.txt" | tr '\n' ' ')"
  else harness_pass "$1"; fi
  : >"$scratch/case-err.txt"
}
fail() { : >"$scratch/case-err.txt"; harness_fail "$@"; }
trap 'rm -rf "$scratch"' EXIT

fresh() { rm -rf "$scratch/w"; mkdir "$scratch/w"; cp "$demo"/*.bat "$scratch/w/"; }
# run DATE [env...]: kav in the scratch dir at noon on DATE, stdout to out.bin; sets rc
# (after "--", the program and its arguments instead of kav alone)
run() {
  local date=$1 vars=() program=("$kav"); shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; program=("$@"); }
  (cd "$scratch/w" && env "${vars[@]}" faketime "$date 12:00:00" "${program[@]}" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null)
  rc=$?
  [ -n "${ERR_JUDGED:-}" ] || keep_err "$date ${vars[*]} ${program[*]}"
}

# The day line and the copied file for the date table, and the first and
# last years a host's date can have.
for date in 0001-01-01 $JOB_DATES 9999-12-31; do
  fresh
  day=$(weekday "$date")
  run "$date" COMSPEC="$kavsh"
  first=$(head -c 5 "$scratch/out.bin" | bytes /dev/stdin)
  if [ "$first" = "32 $((48 + day)) 32 13 10" ] && [ $rc -eq 0 ] &&
     cmp -s "$scratch/w/today.bat" "$scratch/w/${DAY_NAMES[$day]}.bat"; then
    pass "$date: day $day, today.bat is ${DAY_NAMES[$day]}.bat, return code 0"
  else
    fail "$date: expected day $day; got bytes [$first] rc $rc, today.bat $(head -c 40 "$scratch/w/today.bat" 2>/dev/null | tr -d '\r\n')"
  fi
done

# The day line is written before the interpreter's own output.
fresh; run 2026-12-22 COMSPEC="$kavsh"
if [ "$(head -c 5 "$scratch/out.bin" | bytes /dev/stdin)" = "32 50 32 13 10" ] && grep -q "1 file(s) copied" "$scratch/out.bin"; then
  pass "the day line comes before kavsh's output"
else fail "order of output: $(cat -A "$scratch/out.bin" | head -3)"; fi

# With no COMSPEC the default \COMMAND.COM is used; on a host that is kavsh
# beside kav, standing in for DOS's interpreter.
fresh; run 2026-12-22 -u COMSPEC
if [ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat"; then
  pass "no COMSPEC: \\COMMAND.COM is kavsh beside kav"
else fail "no COMSPEC: rc $rc, $(cat -A "$scratch/out.bin")"; fi

# A COMSPEC naming no file, and an empty one: error 5 after the machine is
# taken back; standard output holds the day line and the report exactly,
# standard error one line naming the program tried and why.
for comspec in "$scratch/nothing-here" ""; do
  fresh; ERR_JUDGED=1 run 2026-12-22 COMSPEC="$comspec"
  if [ $rc -eq 5 ] && [ "$(wc -l <"$scratch/out.bin")" -eq 3 ] && [ "$(sed -n 2p "$scratch/out.bin" | tr -d '\r')" = "" ] &&
     grep -q "^Illegal function call in module !KAV     at address [0-9A-F]\{4\}:[0-9A-F]\{4\}"$'\r'"\$" "$scratch/out.bin" &&
     ! grep -q "Hit any key" "$scratch/out.bin" &&
     [ "$(cat "$scratch/err.txt")" = "kav: cannot run $comspec: No such file or directory" ]; then
    pass "COMSPEC='$comspec': the report, no key prompt with output redirected, return code 5, the reason on standard error"
  else fail "COMSPEC='$comspec': rc $rc, $(cat -A "$scratch/out.bin" | head -5) / $(cat "$scratch/err.txt")"; fi
done
# \COMMAND.COM stands for kavsh beside kav: when that is missing, its path is named.
mkdir -p "$scratch/alone"; cp "$kav" "$scratch/alone/kav"
fresh; (cd "$scratch/w" && env -u COMSPEC faketime "2026-12-22 12:00:00" "$scratch/alone/kav" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null); rc=$?
[ $rc -eq 5 ] && [ "$(cat "$scratch/err.txt")" = "kav: cannot run $scratch/alone/kavsh: No such file or directory" ] &&
  pass "no kavsh beside kav: error 5, kavsh's path on standard error" || fail "no kavsh beside kav: rc $rc, $(cat "$scratch/err.txt")"

# The same failure twice shows the same location.
fresh; ERR_JUDGED=1 run 2026-12-22 COMSPEC=/nonexistent; a=$(grep -o "at address .*" "$scratch/out.bin")
fresh; ERR_JUDGED=1 run 2026-12-22 COMSPEC=/nonexistent; b=$(grep -o "at address .*" "$scratch/out.bin")
[ -n "$a" ] && [ "$a" = "$b" ] && pass "the same failure is located at the same address ($a)" || fail "locations differ: '$a' '$b'"

# A COMSPEC with backslashes is read with slashes.
fresh; run 2026-12-22 COMSPEC="$(echo "$kavsh" | tr / '\\')"
[ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" && pass "COMSPEC with backslashes" || fail "COMSPEC with backslashes: rc $rc"

# Day files missing: the line, the interpreter's complaint, and kavsh's
# return code 1 as kav's own; kav writes nothing of its own.
rm -rf "$scratch/w"; mkdir "$scratch/w"; run 2026-12-22 COMSPEC="$kavsh"
printf ' 2 \r\nFile not found - tue.bat\n' >"$scratch/expect.bin"
if [ $rc -eq 1 ] && cmp -s "$scratch/out.bin" "$scratch/expect.bin" && [ ! -e "$scratch/w/today.bat" ] && [ ! -s "$scratch/err.txt" ]; then
  pass "day files missing: the day line, kavsh's message and its return code 1"
else fail "day files missing: rc $rc, $(cat -A "$scratch/out.bin")"; fi

# The interpreter's return code: its own when not 0, 128 + n when signal n
# ended it; the day line and today.bat as always.
printf '#!/bin/sh\ncp tue.bat today.bat\n%s\n' 'eval "$INTERPRETER_END"' >"$scratch/interp.sh"; chmod +x "$scratch/interp.sh"
for end in "exit 0:0" "exit 3:3" "exit 255:255" "kill -KILL \$\$:137" "kill -TERM \$\$:143" "kill -USR1 \$\$:138"; do
  fresh; run 2026-12-22 COMSPEC="$scratch/interp.sh" INTERPRETER_END="${end%:*}"
  if [ $rc -eq "${end##*:}" ] && [ "$(bytes "$scratch/out.bin")" = "32 50 32 13 10" ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat"; then
    pass "an interpreter that ends with '${end%:*}': return code ${end##*:}, the day line alone"
  else fail "interpreter '${end%:*}': rc $rc (want ${end##*:}), $(cat -A "$scratch/out.bin")"; fi
done

# A second run on the same day copies the same file again.
fresh; run 2026-12-22 COMSPEC="$kavsh"; echo changed >"$scratch/w/today.bat"; run 2026-12-22 COMSPEC="$kavsh"
cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" && pass "a second run copies the day's file again" || fail "second run"

# NO87: the value, blanks skipped, before the day line and again after the command.
fresh; run 2026-12-22 COMSPEC="$kavsh" "NO87=  abc"
printf 'abc\r\n 2 \r\n        1 file(s) copied.\nabc\r\n' >"$scratch/expect.bin"
if cmp -s "$scratch/out.bin" "$scratch/expect.bin" && [ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat"; then
  pass "NO87=  abc: abc before the day line and after the command; the same day and file"
else fail "NO87: $(cat -A "$scratch/out.bin")"; fi
fresh; run 2026-12-22 COMSPEC="$kavsh" "NO87=   "
[ "$(head -c 5 "$scratch/out.bin" | bytes /dev/stdin)" = "32 50 32 13 10" ] && pass "NO87 of blanks writes nothing" || fail "NO87 blanks: $(cat -A "$scratch/out.bin")"
fresh; run 2026-12-22 COMSPEC="$kavsh" "no87=abc"
! grep -q abc "$scratch/out.bin" && pass "no87 in lower case is not recognised" || fail "lower-case no87"

# --help and --version: the answer on standard output, return code 0, and
# nothing else done (the interpreter, which would leave a mark, is not run).
# Any other argument is an error that does nothing: the usage on standard
# error, return code 2. The first of them decides.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
printf '#!/bin/sh\ntouch "%s/ran"\n' "$scratch" >"$scratch/mark.sh"; chmod +x "$scratch/mark.sh"
for row in "--help#0#Usage: kav [-n | --dry-run]#" "--version#0#kav $version#" "--version --help#0#kav $version#" "-n --help#0#Usage: kav [-n | --dry-run]#" \
  "-x#2##kav: unknown option '-x'" "-x --help#2##kav: unknown option '-x'" "--help -x#0#Usage: kav [-n | --dry-run]#" "help#2##kav: unknown option 'help'" \
  "/?#2##kav: unknown option '/?'" "-h#0#Usage: kav [-n | --dry-run]#" "-H#2##kav: unknown option '-H'" "--dry#2##kav: unknown option '--dry'" \
  "-nx#2##kav: unknown option '-nx'" "-n extra#2##kav: unknown option 'extra'" "--dry-run=1#2##kav: unknown option '--dry-run=1'"; do
  IFS='#' read -r args want_rc want_out want_err <<<"$row"
  fresh; rm -f "$scratch/ran"
  # shellcheck disable=SC2086
  (cd "$scratch/w" && COMSPEC="$scratch/mark.sh" "$kav" $args >"$scratch/out.bin" 2>"$scratch/arg-err.txt" </dev/null); rc=$?
  if [ -n "$want_err" ]; then
    shown_ok=$([ ! -s "$scratch/out.bin" ] && [ "$(head -1 "$scratch/arg-err.txt")" = "$want_err" ] &&
      [ "$(sed -n 2p "$scratch/arg-err.txt")" = "Usage: kav [-n | --dry-run]" ] && echo yes)
  else
    shown_ok=$([ "$(head -1 "$scratch/out.bin")" = "$want_out" ] && [ ! -s "$scratch/arg-err.txt" ] && echo yes)
  fi
  if [ $rc -eq "$want_rc" ] && [ "$shown_ok" = yes ] && [ ! -e "$scratch/ran" ] && [ ! -e "$scratch/w/today.bat" ] &&
     [ "$(ls "$scratch/w" | wc -l)" -eq 7 ]; then
    pass "kav $args: return code $want_rc, '${want_out:-$want_err}', nothing run or written"
  else fail "kav $args: rc $rc, out '$(head -2 "$scratch/out.bin")', err '$(head -2 "$scratch/arg-err.txt")', ran: $([ -e "$scratch/ran" ] && echo yes || echo no)"; fi
done
fresh; (cd "$scratch/w" && COMSPEC="$scratch/mark.sh" "$kav" --version >"$scratch/out.bin" 2>&1 </dev/null)
[ -n "$version" ] && [ "$(wc -l <"$scratch/out.bin")" -eq 1 ] && pass "--version is one line" || fail "--version: $(cat "$scratch/out.bin")"

# -n and --dry-run: the day line and the command kav would run, on standard
# output; nothing run (the interpreter would leave a mark), return code 0.
for args in "-n" "--dry-run" "-n --dry-run"; do
  fresh; rm -f "$scratch/ran"
  # shellcheck disable=SC2086
  run 2026-12-22 COMSPEC="$scratch/mark.sh" -- "$kav" $args
  printf ' 2 \r\n%s /C copy tue.bat today.bat\r\n' "$scratch/mark.sh" >"$scratch/expect.bin"
  if [ $rc -eq 0 ] && cmp -s "$scratch/out.bin" "$scratch/expect.bin" && [ ! -e "$scratch/ran" ] && [ ! -e "$scratch/w/today.bat" ]; then
    pass "kav $args: the day line and the command, nothing run, return code 0"
  else fail "kav $args: rc $rc, $(cat -A "$scratch/out.bin" | head -3), ran: $([ -e "$scratch/ran" ] && echo yes || echo no)"; fi
done
fresh; run 2026-12-22 -u COMSPEC -- "$kav" -n
[ $rc -eq 0 ] && [ "$(sed -n 2p "$scratch/out.bin")" = "$kavsh /C copy tue.bat today.bat"$'\r' ] && [ ! -e "$scratch/w/today.bat" ] &&
  pass "kav -n with no COMSPEC names the kavsh beside kav" || fail "kav -n with no COMSPEC: rc $rc, $(cat -A "$scratch/out.bin")"

# Dates whose year a date text cannot hold: never another day's file (year
# 10000 is not 9999), but a line on standard error and 255, nothing copied.
# faketime takes them as an offset from now.
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1)
for row in "253402300800 10000" "-62167219200 0" "-62198755200 -1"; do
  read -r epoch year <<<"$row"
  fresh
  (cd "$scratch/w" && TZ=UTC LD_PRELOAD=$libfaketime FAKETIME="$(printf %+d $((epoch + 43200 - $(date +%s))))" COMSPEC="$kavsh" "$kav" \
    >"$scratch/out.bin" 2>"$scratch/year-err.txt" </dev/null); rc=$?
  if [ $rc -eq 255 ] && [ ! -s "$scratch/out.bin" ] && [ ! -e "$scratch/w/today.bat" ] &&
     [ "$(cat "$scratch/year-err.txt")" = "kav: the date's year $year is outside 1 to 9999" ]; then
    pass "year $year: no day is given, a line on standard error, return code 255, nothing copied"
  else fail "year $year: rc $rc, out '$(cat -A "$scratch/out.bin" | head -2)', err '$(cat "$scratch/year-err.txt")'"; fi
done

# DOS's interpreter with a drive, C:\COMMAND.COM in either case, is kavsh beside kav too.
for comspec in 'C:\COMMAND.COM' 'c:\command.com' 'Z:/COMMAND.COM'; do
  fresh; run 2026-12-22 COMSPEC="$comspec"
  [ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" && pass "COMSPEC=$comspec: kavsh beside kav" ||
    fail "COMSPEC=$comspec: rc $rc, $(cat -A "$scratch/out.bin" | head -3) / $(cat "$scratch/err.txt")"
done

# Output that cannot be written takes nothing from the job: a reader that has
# gone (kav | head -n1, the reader gone before kavsh's line) and a file at
# the size limit (ulimit -f, the log already past it) leave the copy made
# and the return code 0.
fresh
rc=$(cd "$scratch/w" && { COMSPEC="$kavsh" faketime "2026-12-22 12:00:00" "$kav" 2>"$scratch/err.txt" </dev/null; echo $? >../rc; } | head -n1 >/dev/null; cat ../rc)
keep_err "kav | head -n1"
[ "$rc" = 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" && pass "kav | head -n1: return code 0, the copy made" || fail "kav | head -n1: rc $rc"
fresh
rc=$(cd "$scratch/w" && { sleep 0.2; COMSPEC="$kavsh" faketime "2026-12-22 12:00:00" "$kav" 2>"$scratch/err.txt" </dev/null; echo $? >../rc; } | :; cat ../rc)
keep_err "kav with its reader gone"
[ "$rc" = 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" && pass "kav with its reader gone: return code 0, the copy made" || fail "kav with its reader gone: rc $rc"
fresh; head -c 8192 /dev/zero >"$scratch/full.log"
(cd "$scratch/w" && ulimit -f 4 && COMSPEC="$kavsh" faketime "2026-12-22 12:00:00" "$kav" >>"$scratch/full.log" 2>"$scratch/err.txt" </dev/null); rc=$?
[ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" && [ ! -s "$scratch/err.txt" ] &&
  pass "output past the file size limit: return code 0, the copy made" || fail "ulimit -f: rc $rc, $(cat "$scratch/err.txt")"

# A COMSPEC holding terminal controls (a title, a colour, C1 CSI raw and in
# UTF-8) is named on standard error with each control byte as \xHH.
fresh; ERR_JUDGED=1 run 2026-12-22 COMSPEC=$'/no/x\e]2;pwned\a\e[31m\x9b2J\xc2\x9b\x7f\xc3\xa9'
[ $rc -eq 5 ] && [ "$(cat "$scratch/err.txt")" = 'kav: cannot run /no/x\x1B]2;pwned\x07\x1B[31m\x9B2J\xC2\x9B\x7F'$'\xc3\xa9'': No such file or directory' ] &&
  pass "controls in COMSPEC are shown as \\xHH on standard error" || fail "controls in COMSPEC: $(cat -A "$scratch/err.txt")"

# A process limit (fork refused, EAGAIN) is a failed start, error 5 with the
# reason on standard error, not "Out of memory". Root is not held to the
# limit, so it runs as another user there.
as_limited=(bash -c 'ulimit -u 1 && exec "$@"' limited)
[ "$(id -u)" -eq 0 ] && as_limited=(setpriv --reuid=65534 --regid=65534 --clear-groups "${as_limited[@]}")
fresh; chmod 0777 "$scratch/w"; chmod 0711 "$scratch"
(cd "$scratch/w" && COMSPEC="$kavsh" "${as_limited[@]}" "$kav" >"$scratch/out.bin" 2>"$scratch/limit-err.txt" </dev/null); rc=$?
if [ $rc -eq 5 ] && grep -q "^Illegal function call in module !KAV" "$scratch/out.bin" &&
   [ "$(cat "$scratch/limit-err.txt")" = "kav: cannot run $kavsh: Resource temporarily unavailable" ] && [ ! -e "$scratch/w/today.bat" ]; then
  pass "a process limit: error 5, the reason on standard error"
else fail "a process limit: rc $rc, $(tr -d '\r' <"$scratch/out.bin" | tail -1) / $(cat "$scratch/limit-err.txt")"; fi

# Without /proc (a minimal container, a chroot) the kavsh beside kav is
# found from the name kav was started with, a path or a name on PATH. The
# first needs root and a mount namespace to hide /proc.
without_proc=(unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=4k none /proc && exec "$@"' sh)
if [ "$(id -u)" -eq 0 ] && "${without_proc[@]}" true 2>/dev/null; then
  for how in path name; do
    fresh
    if [ $how = path ]; then
      (cd "$scratch/w" && env -u COMSPEC "${without_proc[@]}" "$kav" >"$scratch/out.bin" 2>"$scratch/proc-err.txt" </dev/null); rc=$?
    else
      (cd "$scratch/w" && env -u COMSPEC PATH="$build:$PATH" "${without_proc[@]}" kav >"$scratch/out.bin" 2>"$scratch/proc-err.txt" </dev/null); rc=$?
    fi
    day=$(date +%w)
    [ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/${DAY_NAMES[$day]}.bat" && [ ! -s "$scratch/proc-err.txt" ] &&
      pass "no /proc, kav started by its $how: the kavsh beside it" || fail "no /proc, by its $how: rc $rc, $(cat "$scratch/proc-err.txt")"
  done
else
  skip "no /proc, kav started by its path or name" "hiding /proc needs root and a mount namespace"
fi
fresh; (cd "$scratch/w" && env -u COMSPEC PATH="$build:$PATH" faketime "2026-12-22 12:00:00" kav >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null); rc=$?
keep_err "kav found on PATH"
[ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" && pass "kav found on PATH: the kavsh beside it" || fail "kav on PATH: rc $rc, $(cat "$scratch/err.txt")"

# The interpreter's start on a stack of its own with a guard page: a
# preloaded wrapper of execve that uses STACK_KB of stack (touched from the
# top down, as calls use it) runs in the child before the interpreter. 64 KB
# fit; 4 MB end the child at the guard page (139) and kav itself ends as it
# should, its memory untouched. Where the child is started by posix_spawn,
# whose own execve the wrapper never sees, both simply copy.
if command -v cc >/dev/null && command -v perl >/dev/null; then
  cat >"$scratch/deep.c" <<'EOF'
#define _GNU_SOURCE
#include <alloca.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>
int execve(const char *path, char *const argv[], char *const envp[]) {
    const char *kb = getenv("STACK_KB");
    size_t n = kb ? strtoul(kb, 0, 10) * 1024 : 0;
    volatile char *use = alloca(n + 1);
    for (size_t i = n; i > 0; i -= 64) use[i] = 1;
    return syscall(SYS_execve, path, argv, envp);
}
EOF
  if cc -shared -fPIC -O0 -o "$scratch/deep.so" "$scratch/deep.c" 2>"$scratch/cc.txt"; then
    ends=(perl -e 'system(@ARGV); open(my $to, ">&=", 3); print $to ($? & 127 ? "signal " . ($? & 127) : "exit " . ($? >> 8))' --)
    for kb in 64 4096; do
      fresh
      end=$(cd "$scratch/w" && COMSPEC="$kavsh" STACK_KB=$kb LD_PRELOAD="$scratch/deep.so" "${ends[@]}" "$kav" 3>&1 2>"$scratch/err.txt" >"$scratch/out.bin" </dev/null)
      keep_err "execve using $kb KB of stack"
      day=$(date +%w)
      copied=$(cmp -s "$scratch/w/today.bat" "$scratch/w/${DAY_NAMES[$day]}.bat" && echo yes)
      if { [ "$end" = "exit 0" ] && [ "$copied" = yes ] && [ "$(tr -d '\r' <"$scratch/out.bin")" = " $day "$'\n'"        1 file(s) copied." ]; } ||
         { [ $kb != 64 ] && [ "$end" = "exit 139" ] && [ -z "$copied" ] && [ "$(bytes "$scratch/out.bin")" = "32 $((48 + day)) 32 13 10" ]; }; then
        pass "a preloaded execve using $kb KB of stack in the child: kav ends with '$end', its output whole"
      else fail "a preloaded execve using $kb KB of stack: kav ended with '$end', copied: ${copied:-no}, $(cat -A "$scratch/out.bin" | head -3)"; fi
    done
  else skip "the interpreter's stack" "cc could not build a preload library: $(head -1 "$scratch/cc.txt")"; fi
else skip "the interpreter's stack" "needs cc and perl"; fi

# A caller that ignores SIGCHLD (cron jobs and daemons may): kav still reads
# the interpreter's code, 0 after a good copy and 1 after a failed one.
ignoring_sigchld=(perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or exit 126' --)
fresh; (cd "$scratch/w" && COMSPEC="$kavsh" faketime "2026-12-22 12:00:00" "${ignoring_sigchld[@]}" "$kav" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null); rc=$?
keep_err "SIGCHLD ignored"
good=$rc
rm "$scratch/w/tue.bat"; (cd "$scratch/w" && COMSPEC="$kavsh" faketime "2026-12-22 12:00:00" "${ignoring_sigchld[@]}" "$kav" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null); rc=$?
keep_err "SIGCHLD ignored, day file missing"
[ "$good" -eq 0 ] && [ $rc -eq 1 ] && pass "SIGCHLD ignored by the caller: return codes 0 and 1 as without" ||
  fail "SIGCHLD ignored by the caller: return codes $good and $rc"

# Nothing ever goes to standard error but the lines the cases above expect:
# every other run's was empty (each case failed on its own run's).
if [ ${#loud_runs[@]} -eq 0 ] && [ "$quiet_runs" -gt 0 ]; then
  harness_pass "nothing on standard error in the $quiet_runs runs that expect nothing there"
else harness_fail "standard error written by: $(printf '[%s] ' "${loud_runs[@]}")"; fi


# --- A dry run checks the seven day files.
# Each row: the day files removed (or made unreadable), kav -n's return code and
# what standard error names. 2026-12-22 is a Tuesday.
e2e_dry_run_checks() {
  local row gone want named line why=0 f
  while IFS='|' read -r gone want named; do
    fresh
    for f in $gone; do
      case $f in
        dir:*) rm "$scratch/w/${f#dir:}"; mkdir "$scratch/w/${f#dir:}" ;;
        upper:*) mv "$scratch/w/${f#upper:}" "$scratch/w/$(tr a-z A-Z <<<"${f#upper:}")" ;;
        *) rm "$scratch/w/$f" ;;
      esac
    done
    ERR_JUDGED=1 run 2026-12-22 COMSPEC="$kavsh" -- "$kav" -n
    line=$(tr -d '\r' <"$scratch/out.bin")
    same "kav -n without [$gone]: return code" "$want" "$rc" || why=1
    same "kav -n without [$gone]: standard output" " 2 "$'\n'"$kavsh /C copy tue.bat today.bat" "$line" || why=1
    same "kav -n without [$gone]: standard error" "$named" "$(tr '\n' '+' <"$scratch/err.txt")" || why=1
    [ ! -e "$scratch/w/today.bat" ] || { echo "kav -n without [$gone] copied"; why=1; }
  done <<'ROWS'
|0|
tue.bat|1|kav: cannot copy tue.bat: No such file or directory+
sat.bat|0|kav: cannot copy sat.bat: No such file or directory+
sun.bat tue.bat|1|kav: cannot copy sun.bat: No such file or directory+kav: cannot copy tue.bat: No such file or directory+
dir:tue.bat|1|kav: cannot copy tue.bat: Not a regular file+
upper:tue.bat|0|
ROWS
  return $why
}
check "kav -n: each of the seven day files checked, the missing ones named on standard error, 1 when today's is missing" e2e_dry_run_checks

# --- kavsh found beside kav itself: a symbolic link to kav in another folder,
# and a PATH entry holding a directory named kav before the one with kav, on
# this build and with /proc out of sight (a mount namespace, as root).
clock_wrapper=$(command -v faketime)  # ours, whatever PATH a case sets
e2e_links_and_path() {
  local where=$scratch/links how out
  rm -rf "$where"; mkdir -p "$where/lbin" "$where/decoy/kav" "$where/real"
  ln -s "$kav" "$where/real/kav-link"
  ln -s "$where/real/kav-link" "$where/lbin/kav"
  for how in "link:$where/lbin/kav" "path:kav"; do
    fresh
    (cd "$scratch/w" && env -u COMSPEC PATH="$where/decoy:$where/lbin:/usr/bin:/bin" "$clock_wrapper" "2026-12-22 12:00:00" \
      "${how#*:}" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null)
    rc=$?
    same "${how%%:*}: return code ($(cat "$scratch/err.txt"))" 0 "$rc" || return 1
    cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" || { echo "${how%%:*}: today.bat is not tue.bat"; return 1; }
  done
}
check "a symbolic link to kav in another folder, and a directory named kav earlier in PATH: the kavsh beside kav runs" e2e_links_and_path

e2e_links_without_proc() {
  local where=$scratch/links
  [ "$(id -u)" = 0 ] || skip "needs root for a mount namespace that hides /proc"
  unshare -m true 2>/dev/null || skip "no mount namespaces here"
  e2e_links_and_path >/dev/null || { echo "the links case fails with /proc: see above"; return 1; }
  fresh
  out=$(cd "$scratch/w" && unshare -m sh -c 'mount -t tmpfs none /proc && [ ! -e /proc/self/exe ] &&
    env -u COMSPEC PATH="$1/decoy:$1/lbin:/usr/bin:/bin" "$2" "2026-12-22 12:00:00" "$3" >"$4/out.bin" 2>"$4/err.txt" </dev/null; echo $?' \
    sh "$where" "$clock_wrapper" "$where/lbin/kav" "$scratch")
  same "a link to kav without /proc: return code ($(cat "$scratch/err.txt"))" 0 "$out" || return 1
  cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" || { echo "without /proc: today.bat is not tue.bat"; return 1; }
  fresh
  out=$(cd "$scratch/w" && unshare -m sh -c 'mount -t tmpfs none /proc &&
    env -u COMSPEC PATH="$1/decoy:$1/lbin:/usr/bin:/bin" "$3" "2026-12-22 12:00:00" kav >"$2/out.bin" 2>"$2/err.txt" </dev/null; echo $?' \
    sh "$where" "$scratch" "$clock_wrapper")
  same "kav from PATH without /proc: return code ($(cat "$scratch/err.txt"))" 0 "$out" || return 1
  cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" || { echo "from PATH without /proc: today.bat is not tue.bat"; return 1; }
}
check "the same without /proc: a link to kav and a PATH with a directory named kav" e2e_links_without_proc

# --- Two runs at once appending to one log, 200 times: every line whole.
e2e_concurrent_log() {
  local i log=$scratch/w/kav.log bad
  fresh
  printf '#!/bin/sh\nexit 0\n' >"$scratch/quiet.sh"; chmod +x "$scratch/quiet.sh"
  (cd "$scratch/w" && for i in $(seq 200); do
     COMSPEC="$scratch/quiet.sh" faketime "2026-12-22 12:00:00" "$kav" >>"$log" 2>&1 </dev/null &
     COMSPEC="$scratch/quiet.sh" faketime "2026-12-23 12:00:00" "$kav" >>"$log" 2>&1 </dev/null &
     wait
   done)
  same "lines in the log" 400 "$(wc -l <"$log")" || return 1
  bad=$(grep -cvE $'^ [23] \r$' "$log")
  [ "$bad" = 0 ] || { echo "$bad lines are not a whole day line: $(grep -vE $'^ [23] \r$' "$log" | head -3 | cat -A)"; return 1; }
  same "Tuesdays and Wednesdays" "200 200" "$(grep -c '^ 2 ' "$log") $(grep -c '^ 3 ' "$log")"
}
check "200 pairs of runs appending to one log at once: every line whole" e2e_concurrent_log

# --- The README's POSIX quick start and removal run as printed, in a copy of
# the tree (its own build), for a home of its own: the ~/.local install, the
# copy of the examples, the crontab line, then the removal, which leaves no
# file of the install and no empty folder. systemctl is played (a user
# manager is not there to talk to); what it was asked is kept.
readme_block() {  # the indented lines after the line that holds TEXT, up to the next unindented one
  awk -v text="$1" 'found && /^    / { sub(/^    /, ""); print; seen = 1; next } found && seen && !/^    / && !/^$/ { exit } index($0, text) { found = 1 }' "$root/README.md"
}
root=$(realpath "$(dirname "$0")/../..")
e2e_readme_as_printed() {
  local home=$scratch/home tree=$scratch/tree install copy removal cron out left
  command -v cmake >/dev/null || skip "needs cmake"
  rm -rf "$home" "$tree"; mkdir -p "$home" "$tree" "$scratch/played"
  (cd "$root" && git ls-files -z 2>/dev/null | xargs -0 cp --parents -t "$tree" 2>/dev/null) ||
    (cd "$root" && tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$tree")
  printf '#!/bin/sh\necho "$*" >>"%s"\n' "$scratch/played/systemctl.log" >"$scratch/played/systemctl"
  chmod +x "$scratch/played/systemctl"
  install=$(grep -m1 -oE '^    cmake --preset host .*--prefix ~/.local$' "$root/README.md" | sed 's/^    //')
  copy=$(grep -m1 -E '^    mkdir -p ~/daily && cp ~/.local/' "$root/README.md" | sed 's/^    //')
  removal=$(readme_block '`cmake --install` to `~/.local`')
  cron=$(grep -m1 -E '^    ([^ ]+ +){5}.*kav.log' "$root/README.md" | sed -E 's/^ *([^ ]+ +){5}//')
  for part in install copy removal cron; do [ -n "${!part}" ] || { echo "README.md has no $part lines"; return 1; }; done
  (cd "$tree" && HOME=$home PATH="$scratch/played:$PATH" sh -e -c "$install" >"$scratch/install.log" 2>&1) ||
    { echo "the install as printed failed: $(tail -5 "$scratch/install.log")"; return 1; }
  (cd "$tree" && HOME=$home sh -e -c "$copy") || { echo "the copy as printed failed: $copy"; return 1; }
  [ -e "$home/daily/tue.bat" ] || { echo "the copy as printed made no ~/daily/tue.bat"; return 1; }
  # The crontab line: a good run prints nothing; a failed one prints its own
  # lines, never an earlier day's.
  out=$(env -i HOME="$home" PATH=/usr/bin:/bin "$clock_wrapper" "2026-12-22 00:05:00" /bin/sh -c "$cron" 2>&1)
  same "what the crontab line prints after a good run" "" "$out" || return 1
  cmp -s "$home/daily/today.bat" "$home/daily/tue.bat" || { echo "the crontab line did not copy tue.bat"; return 1; }
  rm "$home/daily/wed.bat"
  out=$(env -i HOME="$home" PATH=/usr/bin:/bin "$clock_wrapper" "2026-12-23 00:05:00" /bin/sh -c "$cron" 2>&1 | tr -d '\r')
  [[ $out == *"File not found - wed.bat"* ]] || { echo "a missing day file: the line printed [$out]"; return 1; }
  [[ $out != *"Today is Tuesday"* && $out != *"Tue Dec 22"* ]] || { echo "the line printed an earlier day's lines: [$out]"; return 1; }
  same "runs in kav.log" 2 "$(grep -c '^ [23] ' "$home/daily/kav.log")" || return 1
  (cd "$tree" && HOME=$home PATH="$scratch/played:$PATH" bash -e -c "$removal") || { echo "the removal as printed failed"; return 1; }
  same "systemctl was asked" "--user disable --now kav.timer" "$(cat "$scratch/played/systemctl.log")" || return 1
  left=$(find "$home" -path "$home/daily" -prune -o -print | sed "s|^$home||" | grep -v '^$')
  same "what the removal left in the home besides ~/daily" "" "$left" || return 1
  [ -e "$home/daily/tue.bat" ] || { echo "the removal took the day files"; return 1; }
}
# The README's own build is the host preset's: tried once, with the host build's suite.
portable=$(grep -qx 'KAV_PORTABLE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && echo yes)
[ -n "$portable" ] ||
  check "the README's quick start (the ~/.local install, the examples' copy, the crontab line) and removal, run as printed" e2e_readme_as_printed

# The README names every package ./test installs.
e2e_readme_packages() {
  local listed wanted
  wanted=$(sed -n 's/^need_packages+\{0,1\}=(\([^)]*\)).*/\1/p' "$root/test" | tr ' ' '\n' | sed '/^$/d' | sort)
  listed=$(awk '/these packages:/ { on = 1 } on { print } on && /\.$/ { exit }' "$root/README.md" | tr '\n' ' ' |
    sed 's/.*these packages: *//; s/\..*//' | tr ' ' '\n' | sed '/^$/d' | sort)
  [ -n "$wanted" ] || { echo "no need_packages in ./test"; return 1; }
  same "the README's package list" "$(echo $wanted)" "$(echo $listed)"
}
check "the README's list of what ./test installs is ./test's list" e2e_readme_packages

# The systemd unit fails, rather than skips, a day without ~/daily.
e2e_unit_fails_without_daily() {
  local unit=$root/dist/systemd/kav.service.in
  ! grep -qE '^Condition.*daily' "$unit" || { echo "kav.service skips a missing ~/daily: $(grep -E '^Condition' "$unit")"; return 1; }
  grep -qE '^WorkingDirectory=%h/daily$' "$unit" || { echo "kav.service's WorkingDirectory may be missing (a leading -)"; return 1; }
  grep -qE '^StandardOutput=append:%h/daily/kav.log$' "$unit" || { echo "kav.service's log is not in ~/daily"; return 1; }
}
check "kav.service fails on a missing ~/daily (no Condition that skips it)" e2e_unit_fails_without_daily

summary
