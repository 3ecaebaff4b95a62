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
pass=0 fail=0
ok() { echo "ok   $1"; pass=$((pass + 1)); }
bad() { echo "FAIL $1"; fail=$((fail + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

names=(sun mon tue wed thu fri sat)
fresh() { rm -rf "$scratch/w"; mkdir "$scratch/w"; cp "$demo"/*.bat "$scratch/w/"; }
# run DATE [env...]: kav in the scratch dir at noon on DATE, stdout to out.bin; sets rc
run() {
  local date=$1; shift
  (cd "$scratch/w" && env "$@" faketime "$date 12:00:00" "$kav" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null)
  rc=$?
}
bytes() { od -An -tu1 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# The day line and the copied file for a table of dates.
for date in 1980-01-01 1995-03-15 1996-01-01 1999-12-31 2000-01-01 2000-02-29 2024-02-29 2026-12-22 2099-12-31 2100-03-01; do
  fresh
  day=$(date -u -d "$date" +%w)
  run "$date" COMSPEC="$kavsh"
  first=$(head -c 5 "$scratch/out.bin" | od -An -tu1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
  if [ "$first" = "32 $((48 + day)) 32 13 10" ] && [ $rc -eq 0 ] &&
     cmp -s "$scratch/w/today.bat" "$scratch/w/${names[$day]}.bat"; then
    ok "$date: day $day, today.bat is ${names[$day]}.bat, return code 0"
  else
    bad "$date: expected day $day; got bytes [$first] rc $rc, today.bat $(head -c 40 "$scratch/w/today.bat" 2>/dev/null | tr -d '\r\n')"
  fi
done

# The day line is written before the interpreter's own output.
fresh; run 2026-12-22 COMSPEC="$kavsh"
if [ "$(head -c 5 "$scratch/out.bin" | bytes /dev/stdin)" = "32 50 32 13 10" ] && grep -q "1 file(s) copied" "$scratch/out.bin"; then
  ok "the day line comes before kavsh's output"
else bad "order of output: $(cat -A "$scratch/out.bin" | head -3)"; fi

# With no COMSPEC the default \COMMAND.COM is used; on a host that is kavsh
# beside kav, standing in for DOS's interpreter.
fresh; run 2026-12-22 -u COMSPEC
if [ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat"; then
  ok "no COMSPEC: \\COMMAND.COM is kavsh beside kav"
else bad "no COMSPEC: rc $rc, $(cat -A "$scratch/out.bin")"; fi

# A COMSPEC naming no file, and an empty one: error 5 after the machine is
# taken back; standard output holds the day line and the report exactly,
# standard error one line naming the program tried and why.
for comspec in "$scratch/nothing-here" ""; do
  fresh; run 2026-12-22 COMSPEC="$comspec"
  if [ $rc -eq 5 ] && [ "$(wc -l <"$scratch/out.bin")" -eq 3 ] && [ "$(sed -n 2p "$scratch/out.bin" | tr -d '\r')" = "" ] &&
     grep -q "^Illegal function call in module !KAV     at address [0-9A-F]\{4\}:[0-9A-F]\{4\}"$'\r'"\$" "$scratch/out.bin" &&
     ! grep -q "Hit any key" "$scratch/out.bin" &&
     [ "$(cat "$scratch/err.txt")" = "kav: cannot run $comspec: No such file or directory" ]; then
    ok "COMSPEC='$comspec': the report, no key prompt with output redirected, return code 5, the reason on standard error"
  else bad "COMSPEC='$comspec': rc $rc, $(cat -A "$scratch/out.bin" | head -5) / $(cat "$scratch/err.txt")"; fi
done
# \COMMAND.COM stands for kavsh beside kav: when that is missing, its path is named.
mkdir -p "$scratch/alone"; cp "$kav" "$scratch/alone/kav"
fresh; (cd "$scratch/w" && env -u COMSPEC faketime "2026-12-22 12:00:00" "$scratch/alone/kav" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null); rc=$?
[ $rc -eq 5 ] && [ "$(cat "$scratch/err.txt")" = "kav: cannot run $scratch/alone/kavsh: No such file or directory" ] &&
  ok "no kavsh beside kav: error 5, kavsh's path on standard error" || bad "no kavsh beside kav: rc $rc, $(cat "$scratch/err.txt")"

# The same failure twice shows the same location.
fresh; run 2026-12-22 COMSPEC=/nonexistent; a=$(grep -o "at address .*" "$scratch/out.bin")
fresh; run 2026-12-22 COMSPEC=/nonexistent; b=$(grep -o "at address .*" "$scratch/out.bin")
[ -n "$a" ] && [ "$a" = "$b" ] && ok "the same failure is located at the same address ($a)" || bad "locations differ: '$a' '$b'"

# A COMSPEC with backslashes is read with slashes.
fresh; run 2026-12-22 COMSPEC="$(echo "$kavsh" | tr / '\\')"
[ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" && ok "COMSPEC with backslashes" || bad "COMSPEC with backslashes: rc $rc"

# Day files missing: the line, the interpreter's complaint, and kavsh's
# return code 1 as kav's own; kav writes nothing of its own.
rm -rf "$scratch/w"; mkdir "$scratch/w"; run 2026-12-22 COMSPEC="$kavsh"
printf ' 2 \r\nFile not found - tue.bat\n' >"$scratch/expect.bin"
if [ $rc -eq 1 ] && cmp -s "$scratch/out.bin" "$scratch/expect.bin" && [ ! -e "$scratch/w/today.bat" ] && [ ! -s "$scratch/err.txt" ]; then
  ok "day files missing: the day line, kavsh's message and its return code 1"
else bad "day files missing: rc $rc, $(cat -A "$scratch/out.bin")"; fi

# The interpreter's return code: its own when not 0, 128 + n when signal n
# ended it; the day line and today.bat as always.
printf '#!/bin/sh\ncp tue.bat today.bat\n%s\n' 'eval "$INTERPRETER_END"' >"$scratch/interp.sh"; chmod +x "$scratch/interp.sh"
for end in "exit 0:0" "exit 3:3" "exit 255:255" "kill -KILL \$\$:137" "kill -TERM \$\$:143" "kill -USR1 \$\$:138"; do
  fresh; run 2026-12-22 COMSPEC="$scratch/interp.sh" INTERPRETER_END="${end%:*}"
  if [ $rc -eq "${end##*:}" ] && [ "$(bytes "$scratch/out.bin")" = "32 50 32 13 10" ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat"; then
    ok "an interpreter that ends with '${end%:*}': return code ${end##*:}, the day line alone"
  else bad "interpreter '${end%:*}': rc $rc (want ${end##*:}), $(cat -A "$scratch/out.bin")"; fi
done

# A second run on the same day copies the same file again.
fresh; run 2026-12-22 COMSPEC="$kavsh"; echo changed >"$scratch/w/today.bat"; run 2026-12-22 COMSPEC="$kavsh"
cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" && ok "a second run copies the day's file again" || bad "second run"

# NO87: the value, blanks skipped, before the day line and again after the command.
fresh; run 2026-12-22 COMSPEC="$kavsh" "NO87=  abc"
printf 'abc\r\n 2 \r\n        1 file(s) copied.\nabc\r\n' >"$scratch/expect.bin"
if cmp -s "$scratch/out.bin" "$scratch/expect.bin" && [ $rc -eq 0 ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat"; then
  ok "NO87=  abc: abc before the day line and after the command; the same day and file"
else bad "NO87: $(cat -A "$scratch/out.bin")"; fi
fresh; run 2026-12-22 COMSPEC="$kavsh" "NO87=   "
[ "$(head -c 5 "$scratch/out.bin" | bytes /dev/stdin)" = "32 50 32 13 10" ] && ok "NO87 of blanks writes nothing" || bad "NO87 blanks: $(cat -A "$scratch/out.bin")"
fresh; run 2026-12-22 COMSPEC="$kavsh" "no87=abc"
! grep -q abc "$scratch/out.bin" && ok "no87 in lower case is not recognised" || bad "lower-case no87"

# --help and --version: the answer on standard output, return code 0, and
# nothing else done (the interpreter, which would leave a mark, is not run);
# any other argument is ignored.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
printf '#!/bin/sh\ntouch "%s/ran"\n' "$scratch" >"$scratch/mark.sh"; chmod +x "$scratch/mark.sh"
for args in "--help" "--version" "-x --help" "--version --help"; do
  fresh; rm -f "$scratch/ran"
  # shellcheck disable=SC2086
  (cd "$scratch/w" && COMSPEC="$scratch/mark.sh" "$kav" $args >"$scratch/out.bin" 2>"$scratch/arg-err.txt" </dev/null); rc=$?
  case $args in *--version*) want="kav $version" ;; *) want="Usage: kav" ;; esac
  case $args in "--version --help") want="kav $version" ;; esac
  if [ $rc -eq 0 ] && [ "$(head -1 "$scratch/out.bin")" = "$want" ] && [ ! -s "$scratch/arg-err.txt" ] &&
     [ ! -e "$scratch/ran" ] && [ ! -e "$scratch/w/today.bat" ] && [ "$(ls "$scratch/w" | wc -l)" -eq 7 ]; then
    ok "kav $args: '$want', return code 0, nothing run or written"
  else bad "kav $args: rc $rc, $(head -2 "$scratch/out.bin"), ran: $([ -e "$scratch/ran" ] && echo yes || echo no)"; fi
done
[ -n "$version" ] && [ "$(wc -l <"$scratch/out.bin")" -eq 1 ] && ok "--version is one line" || bad "--version: $(cat "$scratch/out.bin")"
fresh; (cd "$scratch/w" && COMSPEC="$kavsh" faketime "2026-12-22 12:00:00" "$kav" -h help /? >"$scratch/out.bin" 2>>"$scratch/err.txt" </dev/null); rc=$?
[ $rc -eq 0 ] && [ "$(head -c 5 "$scratch/out.bin" | bytes /dev/stdin)" = "32 50 32 13 10" ] && cmp -s "$scratch/w/today.bat" "$scratch/w/tue.bat" &&
  ok "other arguments are ignored: the day's job as usual" || bad "other arguments: rc $rc, $(cat -A "$scratch/out.bin" | head -2)"

# A caller that ignores SIGCHLD (cron jobs and daemons may): kav still reads
# the interpreter's code, 0 after a good copy and 1 after a failed one.
ignoring_sigchld=(perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or exit 126' --)
fresh; (cd "$scratch/w" && COMSPEC="$kavsh" faketime "2026-12-22 12:00:00" "${ignoring_sigchld[@]}" "$kav" >"$scratch/out.bin" 2>&1 </dev/null); rc=$?
good=$rc
rm "$scratch/w/tue.bat"; (cd "$scratch/w" && COMSPEC="$kavsh" faketime "2026-12-22 12:00:00" "${ignoring_sigchld[@]}" "$kav" >"$scratch/out.bin" 2>&1 </dev/null); rc=$?
[ "$good" -eq 0 ] && [ $rc -eq 1 ] && ok "SIGCHLD ignored by the caller: return codes 0 and 1 as without" ||
  bad "SIGCHLD ignored by the caller: return codes $good and $rc"

# Nothing ever goes to standard error.
[ ! -s "$scratch/err.txt" ] && ok "nothing on standard error" || bad "standard error: $(cat "$scratch/err.txt")"

echo "$pass passed, $fail failed"
[ $fail -eq 0 ]
