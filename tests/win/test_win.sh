#!/usr/bin/env bash
# kav.exe under Wine, headless, with Wine's cmd.exe as the interpreter: a
# table of dates with standard output redirected (exactly the day line,
# today.bat the day's file), the failed starts (an empty COMSPEC, one that
# names no file, in Windows' spelling too, one that is no program: the report
# and return code 5, the reason's insert filled), what cmd.exe is given (a
# stand-in that records it: /D, COPY's /Y), cmd.exe as Windows resolves the
# name (a trailing blank or dot, an 8.3 name, a link) and a folder outside
# the ANSI code page, the interpreter's own code (above 255: 255), a
# today.bat that real cmd.exe refuses to replace (a stand-in that refuses as
# it does), a start on a console without a window, a missing day file, the
# faults taken by Windows' exception handling; then the console in an 80x25
# tmux pane (Wine's console draws on the terminal): the cursor on the bottom
# row, in column 79, mid-screen, the cursor visible after kav, -n with names
# outside ASCII, the reason on a Russian console (code page 866),
# COPYCMD=/-Y, a buffer taller than the window, the window scrolled up into
# it, a buffer as tall as the window (the terminal's scrollback), a key and
# Ctrl-C at the key prompt and during the command, an error on a window
# station that is not shown; last the package kav-VERSION-win64.zip
# (stripped, its version resource, kav-task.xml against the task schema, its
# time limit) and the daily routine of the README, KAV.TXT and kav-task.xml,
# run as written.
#
# One wineserver in a prefix of its own, in a temporary directory, started
# without faketime; kav.exe runs under tests/support/bin/faketime with
# NO_FAKE_STAT=1 (faked file times make Wine redo its prefix set-up on every
# run). The prefix (about 700 MB) is removed at the end.
#
# Usage: tests/win/test_win.sh BUILD_DIR   (build/win: kav.exe, kav-VERSION-win64.zip, tests/*.exe)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build/win}")
demo=$root/dist/days
. "$root/tests/support/cases.sh"  # pass, fail, skip, bytes, faketime, JOB_DATES, summary
end() { summary; exit; }

for tool in wine:wine wineserver:wine faketime:faketime; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    skip "kav.exe under Wine" "${tool%%:*} is not installed (Debian package ${tool#*:})"
    end
  fi
done
for f in kav.exe tests/winhelp.exe tests/winfault.exe tests/cmd.exe; do
  [ -e "$build/$f" ] || { fail "no $f in $build"; end; }
done

# at "YYYY-MM-DD hh:mm:ss": sets `fake` to the command prefix of a clock
# that starts then.
# With real_waits set, the monotonic clock stays real: Wine times a wait by
# it, and a faked one (far from the wineserver's) makes a timed wait never end.
at() { fake=(env NO_FAKE_STAT=1 ${real_waits:+FAKETIME_DONT_FAKE_MONOTONIC=1} faketime "$1"); }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kav-wine.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
sock=kavwine$$
tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$WINEPREFIX"
wineserver -p
if ! timeout 120 wine cmd /c exit >/dev/null 2>&1; then
  fail "Wine could not set up a prefix in $WINEPREFIX"
  end
fi

# A working directory with the day files, kav.exe and the helper.
fresh() {  # DIR [no-days]
  rm -rf "$1"; mkdir -p "$1"
  [ "${2:-}" = no-days ] || cp "$demo"/*.bat "$1/"
  cp "$build/kav.exe" "$build/tests/winhelp.exe" "$1/"
}
w=$scratch/w
# run DATE PROGRAM ARGS...: in $w at noon on DATE, standard output to
# out.bin, standard input from /dev/null; sets rc.
run() {
  local date=$1; shift
  at "$date 12:00:00"
  (cd "$w" && timeout 60 "${fake[@]}" wine "$@" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null)
  rc=$?
}

# --- The day line and the copied file for a table of dates: every weekday,
# leap days, the turns of the centuries.
for date in $JOB_DATES; do
  fresh "$w"
  day=$(weekday "$date")
  run "$date" kav.exe
  got=$(bytes "$scratch/out.bin")
  if [ "$got" = "32 $((48 + day)) 32 13 10" ] && [ $rc -eq 0 ] && cmp -s "$w/today.bat" "$w/${DAY_NAMES[$day]}.bat"; then
    pass "$date: exactly \" $day \" CR LF, today.bat is ${DAY_NAMES[$day]}.bat, return code 0"
  else
    fail "$date: expected day $day; got bytes [$got] rc $rc, today.bat $(head -c 40 "$w/today.bat" 2>/dev/null | tr -d '\r\n')"
  fi
done

# Output into a pipe is redirected output too.
fresh "$w"
at "2026-12-22 12:00:00"
(cd "$w" && timeout 60 "${fake[@]}" wine kav.exe </dev/null | cat >"$scratch/out.bin")
if [ "$(bytes "$scratch/out.bin")" = "32 50 32 13 10" ] && cmp -s "$w/today.bat" "$w/tue.bat"; then
  pass "output into a pipe: exactly the day line"
else fail "output into a pipe: [$(bytes "$scratch/out.bin")]"; fi

# Options, shared with the POSIX program: -n shows the day line and the
# command it would run and runs nothing (0); an unknown one is the usage on
# standard error and 2, nothing copied.
fresh "$w"; run 2026-12-22 kav.exe -n
mapfile -t lines < <(tr -d '\r' <"$scratch/out.bin")
if [ $rc -eq 0 ] && [ ${#lines[@]} -eq 2 ] && [ "${lines[0]}" = " 2 " ] &&
   [[ ${lines[1],,} =~ ^\".*cmd\.exe\"\ .*/c\ copy\ .*tue\.bat\ today\.bat$ ]] && [ ! -e "$w/today.bat" ]; then
  pass "kav.exe -n: the day line and '${lines[1]}', nothing run, return code 0"
else fail "kav.exe -n: rc $rc, $(cat -A "$scratch/out.bin" | head -3)"; fi
fresh "$w"; run 2026-12-22 kav.exe -x
if [ $rc -eq 2 ] && [ ! -s "$scratch/out.bin" ] && [ "$(tr -d '\r' <"$scratch/err.txt" | head -1)" = "kav: unknown option '-x'" ] &&
   [ ! -e "$w/today.bat" ]; then
  pass "kav.exe -x: the usage on standard error, return code 2, nothing copied"
else fail "kav.exe -x: rc $rc, out $(cat -A "$scratch/out.bin" | head -2), err $(cat -A "$scratch/err.txt" | head -2)"; fi

# --- An interpreter that cannot be started: the day line, a blank line, the
# report (no key prompt, output is redirected), return code 5, no copy; on
# standard error one line naming the program and the reason.
report_re='^Illegal function call in module !KAV     at address [0-9A-F]{4}:[0-9A-F]{4}$'
cannot_run() {  # COMSPEC: standard error is that one line
  local err
  err=$(tr -d '\r' <"$scratch/err.txt")
  [ "$(grep -c . <<<"$err")" = 1 ] && [[ $err == "kav: cannot run $1: "?* ]]
}
# Names on Windows are case-insensitive, and Windows spells it ComSpec: in
# any spelling it is the interpreter, a missing one reported.
while IFS='|' read -r name comspec; do
  fresh "$w"
  run 2026-12-22 winhelp.exe env "$name" "$comspec" - kav.exe
  mapfile -t lines < <(tr -d '\r' <"$scratch/out.bin")
  if [ $rc -eq 5 ] && [ ${#lines[@]} -eq 3 ] && [ "${lines[0]}" = " 2 " ] && [ -z "${lines[1]}" ] &&
     [[ ${lines[2]} =~ $report_re ]] && [ ! -e "$w/today.bat" ] && cannot_run "$comspec"; then
    pass "$name='$comspec': the report, no key prompt, return code 5, '$(tr -d '\r' <"$scratch/err.txt")'"
  else fail "$name='$comspec': rc $rc, $(cat -A "$scratch/out.bin" | head -5), stderr $(cat -A "$scratch/err.txt" | head -3)"; fi
done <<'EOF_COMSPEC'
COMSPEC|
COMSPEC|C:\no\such\interpreter.exe
COMSPEC|C:\windows
ComSpec|C:\no\such\interpreter.exe
comspec|C:\no\such\interpreter.exe
EOF_COMSPEC

# Windows' path for a file under $scratch (drive Z: is the root).
winpath() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }

# A reason with an insert: a COMSPEC naming a file that is no program gives
# Windows' "Bad EXE format for %1." (Wine's words), the %1 filled with the
# program's name.
fresh "$w"
printf 'not a program\r\n' >"$w/bad.exe"
run 2026-12-22 winhelp.exe env COMSPEC "$(winpath "$w/bad.exe")" - kav.exe
err=$(tr -d '\r' <"$scratch/err.txt")
reason=${err#"kav: cannot run $(winpath "$w/bad.exe"): "}
if [ $rc -eq 5 ] && cannot_run "$(winpath "$w/bad.exe")" && [[ $reason != *%1* ]] && [[ $reason == *"$(winpath "$w/bad.exe")"* ]]; then
  pass "a COMSPEC that is no program: the reason's insert filled with its name, '$err'"
else fail "a COMSPEC that is no program: rc $rc, '$err'"; fi

# ComSpec, as Windows spells it, naming the real cmd.exe: the copy.
fresh "$w"
run 2026-12-22 winhelp.exe env ComSpec 'C:\windows\system32\cmd.exe' - kav.exe
if [ $rc -eq 0 ] && [ "$(bytes "$scratch/out.bin")" = "32 50 32 13 10" ] && cmp -s "$w/today.bat" "$w/tue.bat"; then
  pass "ComSpec naming the real cmd.exe: the day line and the copy"
else fail "ComSpec naming the real cmd.exe: rc $rc, $(cat -A "$scratch/out.bin" | head -3)"; fi

# What the interpreter is given, as a stand-in that records its command line
# and then has the real cmd.exe carry it out: cmd.exe gets /D before /C, so
# that real cmd.exe runs no AutoRun commands first, and /Y after COPY, so
# that the copy never asks whatever COPYCMD holds; any other interpreter gets
# the tail as it stands. cmd.exe is the file that will run, as Windows
# resolves the name: in any case, with a trailing blank or dot (which
# Windows drops), by its 8.3 short name, through a symbolic link named
# otherwise. A folder named in a script the ANSI code page lacks (cp1252
# under Wine) is started as written. The copy is made in every case.
# FORM: as (the path as it is), blank, dot (one appended), short (its 8.3
# form), link (shell.exe beside it, a symbolic link to it).
while IFS='|' read -r name folder file form want; do
  fresh "$w"
  mkdir -p "$w/$folder"
  cp "$build/tests/cmd.exe" "$w/$folder/$file"
  interpreter=$(winpath "$w/$folder/$file")
  case $form in
  blank) interpreter="$interpreter " ;;
  dot) interpreter="$interpreter." ;;
  short) interpreter=$(cd "$w" && timeout 60 wine winhelp.exe short "$interpreter" </dev/null 2>/dev/null) ;;
  link) ln -s "$file" "$w/$folder/shell.exe"; interpreter=$(winpath "$w/$folder/shell.exe") ;;
  esac
  run 2026-12-22 winhelp.exe env "$name" "$interpreter" - kav.exe
  expected="\"$interpreter\" $want"
  got=$(cat "$w/cmdline.txt" 2>/dev/null)
  if [ $rc -eq 0 ] && [ "$got" = "$expected" ] && cmp -s "$w/today.bat" "$w/tue.bat"; then
    pass "$name naming $folder/$file ($form: '$interpreter'): given '$want', the copy made"
  else fail "$name naming $folder/$file ($form): rc $rc, given '$got', expected '$expected'"; fi
done <<'EOF_STANDIN'
ComSpec|bin|cmd.exe|as|/D /C copy /Y tue.bat today.bat
COMSPEC|bin|CMD.EXE|as|/D /C copy /Y tue.bat today.bat
COMSPEC|日本|cmd.exe|as|/D /C copy /Y tue.bat today.bat
COMSPEC|bin|other.exe|as|/C copy tue.bat today.bat
ComSpec|bin|cmd.exe|blank|/D /C copy /Y tue.bat today.bat
ComSpec|bin|cmd.exe|dot|/D /C copy /Y tue.bat today.bat
ComSpec|bin|other.exe|blank|/C copy tue.bat today.bat
ComSpec|Interpreters of this machine|cmd.exe|short|/D /C copy /Y tue.bat today.bat
ComSpec|bin|cmd.exe|link|/D /C copy /Y tue.bat today.bat
EOF_STANDIN

# The interpreter's own code, as the stand-in ends with it after the copy:
# a code DOS can hold is kav's; a larger one (an exception, Ctrl-C's
# 0xC000013A, or 256, whose low byte is 0) is 255, never read as success.
while read -r code want; do
  fresh "$w"
  mkdir -p "$w/bin" && cp "$build/tests/cmd.exe" "$w/bin/"
  run 2026-12-22 winhelp.exe env COMSPEC "$(winpath "$w/bin/cmd.exe")" - winhelp.exe env STANDIN_EXIT "$code" - kav.exe
  if [ $rc -eq "$want" ] && [ "$(bytes "$scratch/out.bin")" = "32 50 32 13 10" ] && cmp -s "$w/today.bat" "$w/tue.bat"; then
    pass "an interpreter that ends with $code: kav ends with $want"
  else fail "an interpreter that ends with $code: rc $rc (expected $want), $(cat -A "$scratch/out.bin" | head -3)"; fi
done <<'EOF_CODES'
1 1
255 255
256 255
512 255
65535 255
3221225786 255
EOF_CODES

# Real cmd.exe's COPY does not overwrite a read-only, hidden or system
# today.bat ("Access is denied.", code 1), which Wine's copies over: the
# stand-in refuses as real cmd.exe does. kav shows what the interpreter
# writes and ends with its code; ATTRIB -R -H -S today.bat, as KAV.TXT
# gives it, mends it, and the next run copies.
for attribute in +R +H +S "+R +H +S"; do
  fresh "$w"
  mkdir -p "$w/bin" && cp "$build/tests/cmd.exe" "$w/bin/"
  cp "$w/mon.bat" "$w/today.bat"
  # Wine's attrib takes only the last of several switches: one at a time.
  for switch in $attribute; do
    (cd "$w" && timeout 60 wine attrib "$switch" today.bat </dev/null >/dev/null 2>&1)
  done
  # Wine keeps hidden and system in an extended attribute of the file.
  held=$(cd "$w" && timeout 60 wine attrib today.bat </dev/null 2>/dev/null | sed 's/ [A-Za-z]:\\.*//')
  letters=${attribute//[+ ]/}
  if [ -n "${letters//[$held]/}" ]; then
    skip "today.bat $attribute" "the file system under ${TMPDIR:-/tmp} keeps no DOS attributes (Wine's attrib shows '$held')"
    continue
  fi
  run 2026-12-22 winhelp.exe env COMSPEC "$(winpath "$w/bin/cmd.exe")" - kav.exe
  mapfile -t lines < <(tr -d '\r' <"$scratch/out.bin")
  refused=$rc
  unchanged=$(cmp -s "$w/today.bat" "$w/mon.bat" && echo yes)
  fix=$(sed -n 's/.*\(ATTRIB -R -H -S today\.bat\).*/\1/p' "$root/dist/win/KAV.TXT" | head -1)
  # Each of the line's switches on its own, as above.
  for switch in $fix; do
    [[ $switch == [-+]? ]] && (cd "$w" && timeout 60 wine attrib "$switch" today.bat </dev/null >/dev/null 2>&1)
  done
  first_lines=("${lines[@]}")
  run 2026-12-22 winhelp.exe env COMSPEC "$(winpath "$w/bin/cmd.exe")" - kav.exe
  if [ "$refused" -eq 1 ] && [ "${first_lines[0]}" = " 2 " ] && [ "${first_lines[1]}" = "Access is denied." ] && [ "$unchanged" = yes ] &&
     [ -n "$fix" ] && [ $rc -eq 0 ] && cmp -s "$w/today.bat" "$w/tue.bat"; then
    pass "today.bat $attribute, refused as real cmd.exe does: 'Access is denied.', return code 1, today.bat as it was; after KAV.TXT's '$fix' the copy"
  else fail "today.bat $attribute: rc $refused, shown $(printf '[%s]' "${first_lines[@]}"), KAV.TXT's line '$fix', after it rc $rc"; fi
done
# Why the stand-in plays the refusal: Wine's own cmd.exe copies over a
# read-only today.bat and ends with 0.
fresh "$w"
mkdir -p "$w/bin" && cp "$build/tests/cmd.exe" "$w/bin/"
cp "$w/mon.bat" "$w/today.bat"
(cd "$w" && timeout 60 wine attrib +R today.bat </dev/null >/dev/null 2>&1)
run 2026-12-22 kav.exe
if [ $rc -eq 0 ] && cmp -s "$w/today.bat" "$w/tue.bat"; then
  pass "Wine's own cmd.exe copies over a read-only today.bat (code 0): kind where real cmd.exe refuses"
else fail "Wine's own cmd.exe and a read-only today.bat: rc $rc"; fi

# Wine's own cmd.exe copied into a folder named 日本: the copy.
fresh "$w"
mkdir -p "$w/日本"
cp "$WINEPREFIX/drive_c/windows/system32/cmd.exe" "$w/日本/"
run 2026-12-22 winhelp.exe env COMSPEC "$(winpath "$w/日本/cmd.exe")" - kav.exe
if [ $rc -eq 0 ] && [ "$(bytes "$scratch/out.bin")" = "32 50 32 13 10" ] && cmp -s "$w/today.bat" "$w/tue.bat"; then
  pass "COMSPEC naming cmd.exe in a folder named 日本: the copy"
else fail "COMSPEC naming cmd.exe in a folder named 日本: rc $rc, $(cat -A "$scratch/out.bin" | head -3), $(cat -A "$scratch/err.txt" | head -2)"; fi

# The report's location is the offset from the image base: with the base
# added, addr2line names the line of the selector that ran the command.
fresh "$w"
run 2026-12-22 winhelp.exe env COMSPEC "" - kav.exe
location=$(grep -ao 'at address [0-9A-F:]*' "$scratch/out.bin" | sed 's/at address //; s/://')
addr2line=$(command -v x86_64-w64-mingw32-addr2line || command -v addr2line)
if [ -n "$addr2line" ] && [ -n "$location" ]; then
  base=$(x86_64-w64-mingw32-objdump -p "$build/kav.exe" 2>/dev/null | awk '/^ImageBase/ { print $2 }')
  # The location is where the failing call returns: one byte back is the call.
  line=$("$addr2line" -e "$build/kav.exe" "$(printf '0x%x' $((0x${base:-140000000} + 0x$location - 1)))")
  if [[ $line == selector/selector.cpp:[0-9]* ]] && grep -q RunCommandLine <(sed -n "${line##*:}p" "$root/selector/selector.cpp"); then
    pass "the report's location $location names ${line#"$root"/}, the call of RunCommandLine"
  else fail "the report's location $location names '$line'"; fi
else skip "the report's location" "needs addr2line from binutils"; fi
# The README's addr2line line for Windows, as printed, with the report's
# digits: the stripped kav.exe's line tables come from kav.exe.debug beside
# it, and the line named is in RunSelector, at or after the call.
readme_line=$(sed -n 's/.*`\(addr2line -e build\/win\/kav.exe [^`]*\)`.*/\1/p' "$root/README.md" | head -1)
if ! command -v addr2line >/dev/null; then skip "the README's addr2line line" "Debian package binutils"
elif [ -n "$readme_line" ] && [ -n "$location" ]; then
  readme_line=${readme_line//SSSSOOOO/$location}
  line=$(cd "$(dirname "$build")/.." && eval "${readme_line//build\/win\/kav.exe/$(printf %q "$build/kav.exe")}" 2>&1)
  call=$(grep -n 'RunCommandLine(' "$root/selector/selector.cpp" | head -1 | cut -d: -f1)
  end=$(wc -l <"$root/selector/selector.cpp")
  if [[ $line == selector/selector.cpp:[0-9]* ]] && [ "${line##*:}" -ge "$call" ] && [ "${line##*:}" -le "$end" ]; then
    pass "the README's addr2line line with the report's digits names ${line#"$root"/}, through kav.exe.debug"
  else fail "the README's addr2line line '$readme_line' gives '$line'"; fi
else fail "the README has no 'addr2line -e build/win/kav.exe ...' line, or no location"; fi

# Faults, taken by the vectored exception handler under the control word
# 1332h: the error the fault table gives as the return code, the report on
# standard output; precision and underflow masked; with the vectors given
# back, no report of ours but Windows' own end (STATUS_INTEGER_DIVIDE_BY_ZERO,
# its low byte 94h through Wine; Wine's debugger, which would answer the
# crash in its own way, is kept out).
fault_re() { echo "^$1 in module !KAV     at address [0-9A-F]{4}:[0-9A-F]{4}\$"; }
while read -r fault want message; do
  (cd "$scratch" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d" timeout 60 wine "$build/tests/winfault.exe" "$fault" \
     >"$scratch/out.bin" 2>/dev/null </dev/null)
  rc=$?
  report=$(tr -d '\r' <"$scratch/out.bin" | grep -v '^$')
  if [ $rc -eq "$want" ] && { [ "$message" = - ] && ! grep -q 'in module !KAV' <<<"$report" || [[ $report =~ $(fault_re "$message") ]]; }; then
    pass "fault $fault: return code $want$([ "$message" = - ] || echo ", $message")"
  else fail "fault $fault: rc $rc (expected $want), output '$report'"; fi
  if [ "$fault" = divide ] && [ -n "$addr2line" ]; then
    location=$(grep -ao 'at address [0-9A-F:]*' "$scratch/out.bin" | sed 's/at address //; s/://')
    line=$("$addr2line" -e "$build/tests/winfault.exe" "$(printf '0x%x' $((0x${base:-140000000} + 0x${location:-0})))")
    [[ $(sed -n "${line##*:}p" "$root/tests/win/winfault.cpp" 2>/dev/null) == *"a / b"* ]] &&
      pass "the divide fault's location $location names the dividing line, ${line#"$root"/}" ||
      fail "the divide fault's location $location names '$line'"
  fi
done <<'EOF_FAULTS'
divide 11 Division by zero
float-overflow 6 Overflow
float-invalid 6 Overflow
float-divide 11 Division by zero
masked 42 -
given-back 148 -
EOF_FAULTS

# A COMSPEC as long as Windows takes and one longer: the longer one is
# refused (error 5), never cut short and run.
fresh "$w"
long='C:\windows\system32\cmd.exe'
while [ ${#long} -lt 259 ]; do long="\\$long"; done
run 2026-12-22 winhelp.exe env COMSPEC "\\$long" - kav.exe
if [ $rc -eq 5 ] && [ ! -e "$w/today.bat" ] && cannot_run "\\$long"; then
  pass "a COMSPEC longer than Windows' path limit: return code 5, nothing run, the whole path named"
else fail "a COMSPEC longer than Windows' path limit: rc $rc, $(cat -A "$scratch/out.bin" | head -3)"; fi

# No COMSPEC at all: the default \COMMAND.COM is served by cmd.exe.
fresh "$w"
run 2026-12-22 winhelp.exe env NOTCOMSPEC x - cmd /c "set COMSPEC=&& kav.exe"
if [ $rc -eq 0 ] && [ "$(bytes "$scratch/out.bin")" = "32 50 32 13 10" ] && cmp -s "$w/today.bat" "$w/tue.bat"; then
  pass "no COMSPEC: \\COMMAND.COM is cmd.exe from the system directory"
else fail "no COMSPEC: rc $rc, $(cat -A "$scratch/out.bin" | head -3)"; fi

# Started as launchers and windowless tasks start console programs: on a
# console of its own that has no window (CREATE_NO_WINDOW), where no one can
# press a key. After an error report kav ends as a redirected run does, no
# key prompt, with the code; the starter ends it after 15 s (101) if it waits.
while IFS='|' read -r comspec want label; do
  fresh "$w"
  real_waits=yes run 2026-12-22 winhelp.exe nowindow 15 winhelp.exe env COMSPEC "$comspec" - kav.exe
  if [ $rc -eq "$want" ] && { [ "$want" != 0 ] || cmp -s "$w/today.bat" "$w/tue.bat"; }; then
    pass "started with CREATE_NO_WINDOW, $label: ends by itself with $want"
  else fail "started with CREATE_NO_WINDOW, $label: rc $rc (expected $want; 101: still waiting after 15 s)"; fi
done <<'EOF_NOWINDOW'
C:\no\such\interpreter.exe|5|no interpreter (the error report)
C:\windows\system32\cmd.exe|0|the copy
EOF_NOWINDOW

# NO87: its value written at the start and again when the machine is taken
# back after the command, the same day line from the software path; its
# name in any case, as Windows' names are.
for name in NO87 no87; do
  fresh "$w"
  run 2026-12-22 winhelp.exe env "$name" "  soft" - kav.exe
  if [ $rc -eq 0 ] && [ "$(tr -d '\r' <"$scratch/out.bin")" = "$(printf 'soft\n 2 \nsoft')" ] && cmp -s "$w/today.bat" "$w/tue.bat"; then
    pass "$name: its value, then the day line, from the software floating point"
  else fail "$name: rc $rc, $(cat -A "$scratch/out.bin" | head -3)"; fi
done

# A missing day file: the day line, no today.bat, and cmd.exe's own code for
# the failed copy (1) as kav's.
fresh "$w" no-days
run 2026-12-22 kav.exe
if [ $rc -eq 1 ] && [ "$(head -c 5 "$scratch/out.bin" | bytes /dev/stdin)" = "32 50 32 13 10" ] && [ ! -e "$w/today.bat" ]; then
  pass "day file missing: the day line, no today.bat, cmd.exe's return code 1"
else fail "day file missing: rc $rc, $(cat -A "$scratch/out.bin" | head -3)"; fi

# --- The console, in tmux.
if ! command -v tmux >/dev/null; then
  skip "the console cases" "Debian package tmux"
else
  . "$root/tests/support/panes.sh"  # waitfor and settled
  # start NAME COMMAND: a pane of 80x25, cleared (Wine's console takes the
  # cursor to start at the top left), that runs COMMAND under Wine in
  # $dir/w, on the fixed Tuesday unless clock=() (the faketime wrapper, where
  # it stands in, would take a Ctrl-C from the terminal too). The pane's
  # shell leaves SIGINT to the programs.
  at '2026-12-22 12:00:00'
  clock=("${fake[@]}")
  pane_env=()
  start() {
    local name=$1; shift
    dir=$scratch/$name
    mkdir -p "$dir"
    {
      echo 'trap : INT QUIT'
      printf 'cd %q\n' "$dir/w"
      echo 'clear'
      printf '%q ' env "${pane_env[@]}" "${clock[@]}" wine "$@"; echo
      echo 'exec sleep 600'
    } >"$dir/pane.sh"
    tm new-session -d -s "$name" -x 80 -y "${pane_rows:-25}" "bash $(printf %q "$dir/pane.sh")"
  }
  ended() { [ -s "$dir/rc" ]; }
  # finish NAME: waits for kav's return code (kept in $dir/rc while its
  # console stays up); sets rc, screen and cursor ("row column visible").
  finish() {
    rc=none screen="" cursor=""
    waitfor 20 ended || return 1
    rc=$(tr -d '\r\n ' <"$dir/rc"); rc=${rc#rc=}
    screen=$(settled "$1")
    cursor=$(tm display -p -t "$1" '#{cursor_y} #{cursor_x} #{cursor_flag}')
    : >"$dir/rc.go"
  }
  rows() {  # LINE...: the rows of a pane (25, or pane_rows) that shows LINE... from the top
    local i
    for ((i = 1; i <= ${pane_rows:-25}; i++)); do
      if [ $i -le $# ]; then printf '%s\n' "${!i}"; else echo; fi
    done
  }
  same_screen() {  # label expected actual
    [ "$2" = "$3" ] && return 0
    echo "     $1 differs (expected < > shown):"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/       /' | head -20
    return 1
  }
  # screen_case NAME SETUP...: a batch file that prints each SETUP line
  # through Wine's console (a line starting with "-" without its line end,
  # one starting with "!" is a command), runs kav.exe, keeps its return
  # code (and with screen_case_dump set, the console's buffer) and waits.
  screen_case() {
    local name=$1 line; shift
    dir=$scratch/$name
    fresh "$dir/w"
    {
      printf '@echo off\r\n'
      for line in "$@"; do
        case $line in
        -*) printf '<nul set /p =%s\r\n' "${line:1}" ;;
        !*) printf '%s\r\n' "${line:1}" ;;
        *) printf 'echo %s\r\n' "$line" ;;
        esac
      done
      # The code is kept first and written last, so that whatever the case
      # reads (the dump) is complete once the code is there.
      printf '%s\r\nset kavrc=%%errorlevel%%\r\n' "${kav_command:-kav.exe}"
      [ -z "${screen_case_dump:-}" ] || printf 'winhelp dump ..\\buffer.txt\r\n'
      printf 'echo rc=%%kavrc%%>..\\rc\r\n'
      printf 'winhelp wait ..\\rc.go\r\n'
    } >"$dir/w/run.bat"
    start "$name" cmd /c run.bat
    finish "$name"
  }
  copied_today() { cmp -s "$dir/w/today.bat" "$dir/w/tue.bat"; }

  # The cursor on the bottom row: one scroll of rows 1-24 before the day
  # line, the day line on row 24 in the cursor's column, its line end a
  # second scroll of rows 1-24; row 25 keeps its text.
  setup=(); for i in $(seq -w 1 24); do setup+=("line $i"); done
  screen_case bottom "${setup[@]}" -BOTTOM
  expect=(); for i in $(seq -w 3 24); do expect+=("line $i"); done
  expect+=("       2" "" "BOTTOM")
  if [ "$rc" = 0 ] && same_screen screen "$(rows "${expect[@]}")" "$screen" && [ "$cursor" = "23 0 1" ] && copied_today; then
    pass "cursor on the bottom row: rows 1-24 scroll, the day line in column 7 above, row 25 keeps its text"
  else fail "cursor on the bottom row: rc $rc, cursor '$cursor'"; fi

  # Output redirected from a console, to NUL (a device, but not the
  # console) and to a file: the standard-output route, the screen untouched.
  kav_command='kav.exe >NUL' screen_case nul a b
  if [ "$rc" = 0 ] && same_screen screen "$(rows a b)" "$screen" && [ "$cursor" = "2 0 1" ] && copied_today; then
    pass "output to NUL from a console: nothing on the screen, the copy made"
  else fail "output to NUL from a console: rc $rc, cursor '$cursor'"; fi
  kav_command='kav.exe >out.bin' screen_case file a b
  if [ "$rc" = 0 ] && same_screen screen "$(rows a b)" "$screen" && [ "$cursor" = "2 0 1" ] && copied_today &&
     [ "$(bytes "$dir/w/out.bin")" = "32 50 32 13 10" ]; then
    pass "output to a file from a console: exactly the day line in the file, nothing on the screen"
  else fail "output to a file from a console: rc $rc, cursor '$cursor', file [$(bytes "$dir/w/out.bin" 2>/dev/null)]"; fi

  # A window of 300 rows, more than a BIOS can count: the screen is its
  # bottom 255 rows, where the cursor is, so that the bottom row stays the
  # window's own; the 45 rows above them are left alone.
  pane_rows=300
  setup=(); for i in $(seq -w 1 299); do setup+=("line $i"); done
  screen_case tall "${setup[@]}" -BOTTOM
  expect=(); for i in $(seq -f %03g 1 45) $(seq -f %03g 48 299); do expect+=("line $i"); done
  expect+=("       2" "" "BOTTOM")
  if [ "$rc" = 0 ] && same_screen screen "$(rows "${expect[@]}")" "$screen" && [ "$cursor" = "298 0 1" ] && copied_today; then
    pass "a window of 300 rows: its bottom 255 rows are the screen, the bottom row keeps its text"
  else fail "a window of 300 rows: rc $rc, cursor '$cursor'"; fi
  pane_rows=25

  # Column 79 of 80: " 2 " does not fit, the line is ended first.
  x78=$(printf 'x%.0s' $(seq 78))
  screen_case col79 a b c "-$x78"
  if [ "$rc" = 0 ] && same_screen screen "$(rows a b c "$x78" " 2")" "$screen" && [ "$cursor" = "5 0 1" ] && copied_today; then
    pass "cursor in column 79: the line ended first, \" 2 \" in columns 1-3 of the next row"
  else fail "cursor in column 79: rc $rc, cursor '$cursor'"; fi

  # Mid-screen, at the start of a row and after text on it.
  screen_case mid a b c
  if [ "$rc" = 0 ] && same_screen screen "$(rows a b c " 2")" "$screen" && [ "$cursor" = "4 0 1" ] && copied_today; then
    pass "cursor mid-screen in column 1: the day line on the cursor's row, the cursor visible after kav"
  else fail "cursor mid-screen: rc $rc, cursor '$cursor'"; fi
  screen_case midline a b -MID
  if [ "$rc" = 0 ] && same_screen screen "$(rows a b "MID 2")" "$screen" && [ "$cursor" = "3 0 1" ] && copied_today; then
    pass "cursor mid-row: the day line goes on where the cursor stood"
  else fail "cursor mid-row: rc $rc, cursor '$cursor'"; fi

  # NO87 text with controls and escape sequences, written to the console
  # (at start and again after the command): each byte its code page 437
  # glyph, never a control for the terminal behind the console; the title
  # stays, the screen is not cleared.
  title=$(tm display -p -t mid '#{pane_title}')
  pane_env=(LC_ALL=C.UTF-8 "NO87=$(printf 'X\033[2J\033]2;pwned\007\001\002\011\010\177Y')")
  screen_case no87 a b
  pane_env=()
  no87_line='X←[2J←]2;pwned•☺☻○◘⌂Y'
  if [ "$rc" = 0 ] && same_screen screen "$(rows a b "$no87_line" " 2" "$no87_line")" "$screen" &&
     [ "$cursor" = "5 0 1" ] && [ "$(tm display -p -t no87 '#{pane_title}')" = "$title" ] && copied_today; then
    pass "NO87 text with controls on the console: code page 437 glyphs, the title and the screen kept"
  else fail "NO87 text with controls on the console: rc $rc, cursor '$cursor', title '$(tm display -p -t no87 '#{pane_title}')'"; fi

  # Names as they are on a console: -n shows the command line with a
  # ComSpec under a folder with a letter outside ASCII (Père, in the ANSI
  # code page but no glyph of code page 437 there) and one in another script
  # (Папка, outside the ANSI code page), as the messages of a real run name
  # them.
  n_case=0
  for folder in Père Папка; do
    dir=$scratch/n$((++n_case))
    fresh "$dir/w"
    mkdir -p "$dir/w/$folder" && cp "$build/tests/cmd.exe" "$dir/w/$folder/"
    interpreter=$(winpath "$dir/w/$folder/cmd.exe")
    pane_env=(LC_ALL=C.UTF-8)
    start "n$n_case" winhelp.exe env COMSPEC "$interpreter" '..\rc' kav.exe -n
    pane_env=()
    if finish "n$n_case" && [ "$rc" = 0 ] && grep -qxF "\"$interpreter\" /D /C copy /Y tue.bat today.bat" <<<"$screen" &&
       [ ! -e "$dir/w/today.bat" ]; then
      pass "kav.exe -n on a console, ComSpec under $folder: the name shown as it is"
    else fail "kav.exe -n on a console, ComSpec under $folder: rc $rc"; printf '%s\n' "$screen" | sed '/^$/d; s/^/       /'; fi
  done

  # A Russian console (code page 866; the ANSI code page is 1251): the
  # reason in "kav: cannot run ...: REASON" is Windows' own text, shown as
  # cmd.exe shows it there (cmd.exe's cd gives the same error, "path not
  # found"), and written to a file in the console's code page, byte for byte
  # as cmd.exe writes it; -n's command line into a file likewise. The locale
  # is made for the suite with localedef.
  locales=$scratch/locale
  if ! command -v localedef >/dev/null || [ ! -e /usr/share/i18n/locales/ru_RU ]; then
    skip "the reason on a Russian console" "Debian package locales (localedef and ru_RU)"
  elif ! mkdir -p "$locales" || ! localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" >/dev/null 2>&1; then
    fail "localedef could not make ru_RU.UTF-8 in $locales"
  else
    russian=(LOCPATH="$locales" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8)
    missing='C:\no\such\interpreter.exe'
    pane_env=("${russian[@]}")
    kav_command="winhelp env COMSPEC $missing - kav.exe <nul" screen_case russian "!cd $missing" \
      "!cd $missing 2>..\\cd.txt" "!winhelp env COMSPEC $missing - kav.exe <nul >nul 2>..\\kav.txt"
    pane_env=()
    cmd_says=$(sed -n 1p <<<"$screen")
    kav_says=$(grep -F "kav: cannot run $missing: " <<<"$screen" | head -1)
    reason=${kav_says#"kav: cannot run $missing: "}
    file_reason=$(tr -d '\r' <"$dir/kav.txt" 2>/dev/null | sed -n 1p)
    file_reason=${file_reason#"kav: cannot run $missing: "}
    cmd_file=$(tr -d '\r' <"$dir/cd.txt" 2>/dev/null | sed -n 1p)
    if [ "$rc" = 5 ] && [ -n "$(printf %s "$cmd_says" | LC_ALL=C tr -d ' -~')" ] && [ "$reason" = "$cmd_says" ] &&
       [ "$file_reason" = "$cmd_file" ] && [ "$(iconv -f CP866 -t UTF-8 <<<"$file_reason")" = "$cmd_says" ]; then
      pass "the reason on a Russian console: '$reason', as cmd.exe shows it; in a file, code page 866 as cmd.exe writes it"
    else fail "the reason on a Russian console: rc $rc, cmd.exe '$cmd_says', kav '$kav_says', files '$(iconv -f CP866 -t UTF-8 <<<"$file_reason" 2>&1)' / '$(iconv -f CP866 -t UTF-8 <<<"$cmd_file" 2>&1)'"
      printf '%s\n' "$screen" | sed '/^$/d; s/^/       /'; fi

    dir=$scratch/nru
    fresh "$dir/w"
    mkdir -p "$dir/w/Папка" && cp "$build/tests/cmd.exe" "$dir/w/Папка/"
    interpreter=$(winpath "$dir/w/Папка/cmd.exe")
    pane_env=("${russian[@]}")
    start nru winhelp.exe env COMSPEC "$interpreter" '..\rc' cmd /c 'kav.exe -n >..\n.txt'
    pane_env=()
    finish nru
    shown=$(tr -d '\r' <"$dir/n.txt" 2>/dev/null | iconv -f CP866 -t UTF-8 2>/dev/null | sed -n 2p)
    if [ "$rc" = 0 ] && [ "$shown" = "\"$interpreter\" /D /C copy /Y tue.bat today.bat" ]; then
      pass "kav.exe -n into a file from a Russian console, ComSpec under Папка: the line in code page 866"
    else fail "kav.exe -n into a file from a Russian console: rc $rc, '$shown'"; fi
  fi

  # The copy never asks: with COPYCMD=/-Y on an interactive console Wine's
  # cmd.exe asks before it overwrites, as real cmd.exe does for any COPY
  # outside a batch file. kav is started straight from the pane (no batch
  # file around it): it ends by itself, today.bat replaced, nothing asked;
  # also with ComSpec naming cmd.exe with a trailing blank or dot, which
  # Windows drops, so that it is cmd.exe that runs.
  while IFS='|' read -r label name comspec; do
    dir=$scratch/copycmd
    fresh "$dir/w"
    rm -f "$dir/rc" "$dir/rc.go"
    cp "$dir/w/mon.bat" "$dir/w/today.bat"
    pane_env=(COPYCMD=/-Y)
    tm kill-session -t copycmd 2>/dev/null
    start copycmd winhelp.exe env "$name" "$comspec" '..\rc' kav.exe
    pane_env=()
    if finish copycmd && [ "$rc" = 0 ] && copied_today && ! grep -qi overwrite <<<"$screen"; then
      pass "COPYCMD=/-Y on a console, today.bat there, $label: kav ends by itself, today.bat is the day's, nothing asked"
    else fail "COPYCMD=/-Y on a console, $label: rc $rc, today.bat $(sed -n 2p "$dir/w/today.bat" | tr -d '\r')"
      tm capture-pane -p -t copycmd | sed '/^$/d; s/^/       /'; fi
  done <<'EOF_COPYCMD'
Wine's ComSpec|NOTHING|x
ComSpec with a trailing blank|ComSpec|C:\windows\system32\cmd.exe 
ComSpec with a trailing dot|ComSpec|C:\windows\system32\cmd.exe.
EOF_COPYCMD

  # A console buffer taller than its window, the cursor on the window's
  # bottom row: what leaves the window's top goes into the history above
  # it, nothing of it lost, and the bottom row keeps its text. With room
  # below the window it moves down; at the buffer's end the buffer's oldest
  # rows go, as for any console program's lines (the console itself drops
  # the first lines of the setup there too). winhelp dump reads the buffer.
  while read -r buffer first; do
    setup=("!winhelp buffer $buffer"); for i in $(seq -w 1 40); do setup+=("line $i"); done
    kav_command='kav.exe' screen_case_dump=yes screen_case "history$buffer" "${setup[@]}" -BOTTOM
    expect=(); for i in $(seq -w "$first" 40); do expect+=("line $i"); done
    expect+=("       2" "" "BOTTOM")
    shown=$(sed -n '3,$p' "$dir/buffer.txt" 2>/dev/null | tr -d '\r')
    if [ "$rc" = 0 ] && same_screen buffer "$(printf '%s\n' "${expect[@]}")" "$shown" && copied_today; then
      pass "a buffer of $buffer rows under a window of 25, kav on the bottom row: the history from line $first on kept, the bottom row's text kept"
    else fail "a buffer of $buffer rows: rc $rc, $(head -2 "$dir/buffer.txt" 2>/dev/null | tr '\n' ' ')"; fi
  done <<'EOF_HISTORY'
200 01
42 02
41 03
EOF_HISTORY

  # The window scrolled up into the history (the user reading earlier
  # output) while the cursor is below it: kav brings the window to the
  # cursor, as any console program's output does, and writes the day line at
  # the cursor. Every row of the history is as it was before (none written
  # over), the day line on the cursor's row, the window showing the cursor.
  setup=("!winhelp buffer 200"); for i in $(seq -w 1 40); do setup+=("line $i"); done
  setup+=("!winhelp window 0" "!winhelp dump ..\\before.txt")
  kav_command='kav.exe' screen_case_dump=yes screen_case scrolled "${setup[@]}"
  read -r _ before_row _ < <(sed -n 2p "$dir/before.txt" 2>/dev/null)
  read -r _ top bottom < <(head -1 "$dir/buffer.txt" 2>/dev/null)
  read -r _ cursor_row _ < <(sed -n 2p "$dir/buffer.txt" 2>/dev/null)
  before_rows=$(sed -n "3,$((before_row + 2))p" "$dir/before.txt" 2>/dev/null)
  after_rows=$(sed -n "3,$((before_row + 2))p" "$dir/buffer.txt" 2>/dev/null)
  day_row=$(sed -n "$((before_row + 3))p" "$dir/buffer.txt" 2>/dev/null | tr -d '\r')
  if [ "$rc" = 0 ] && [ "$(head -1 "$dir/before.txt")" = "window 0 24" ] && [ "${before_row:-0}" = 40 ] &&
     same_screen history "$before_rows" "$after_rows" && [ "$day_row" = " 2" ] &&
     [ "$cursor_row" -ge "$top" ] && [ "$cursor_row" -le "$bottom" ] && copied_today; then
    pass "the window scrolled up into the history: no history row changed, the day line on the cursor's row $before_row, the window brought to the cursor ($top-$bottom)"
  else fail "the window scrolled up: rc $rc, before '$(head -2 "$dir/before.txt" 2>/dev/null | tr '\n' ' ')', after '$(head -2 "$dir/buffer.txt" 2>/dev/null | tr '\n' ' ')', day row '$day_row'"; fi

  # A buffer no taller than its window (Windows Terminal's shape), kav on
  # the bottom row: its two scrolls are the console's own, so that the two
  # lines that leave the window stay in the terminal's scrollback, as
  # echo's lines do (the second row checks echo itself); the screen as for
  # the cursor on the bottom row, the bottom row keeping its text.
  while IFS='|' read -r label command shown last; do
    setup=(); for i in $(seq -w 1 24); do setup+=("line $i"); done
    kav_command=$command screen_case "keep$label" "${setup[@]}" -BOTTOM
    kept=$(tm capture-pane -p -S - -t "keep$label" | grep '^line ' | tr '\n' ' ')
    all=$(for i in $(seq -w 1 24); do printf 'line %s ' "$i"; done)
    if [ "$rc" = 0 ] && [ "$kept" = "$all" ] && grep -qx "$shown" <<<"$screen" && [ "$(sed -n 25p <<<"$screen")" = "$last" ]; then
      pass "a buffer as tall as its window, $label on the bottom row: every line of the user's kept (window and scrollback), the bottom row '$last'"
    else fail "a buffer as tall as its window, $label: rc $rc, kept '$kept'"; tm capture-pane -p -S - -t "keep$label" | sed 's/^/       /' | head -40; fi
  done <<'EOF_KEEP'
kav|kav.exe|       2|BOTTOM
echo|echo  two|BOTTOM two|
EOF_KEEP

  # The key prompt after an error (no interpreter at COMSPEC), on the real
  # clock: one key ends kav with 5; Ctrl-C there ends it with 255, as on
  # DOS, so that IF ERRORLEVEL 1 in a batch file catches it (Windows' own
  # code for it, 0xC000013A, is negative there), the cursor shown again.
  fixed_clock=("${clock[@]}"); clock=()
  prompting() { tm capture-pane -p -t "$1" | grep -q "Hit any key to return to system"; }
  # batch_sees CODE: whether a batch file's IF ERRORLEVEL 1 after a program
  # that ended with CODE (kav's, replayed by winhelp exit) takes it for a
  # failure. Wine's cmd.exe ends at once on a Ctrl-C from the keyboard (real
  # cmd.exe asks "Terminate batch job (Y/N)?" and goes on after N), and its
  # Ctrl-Break cannot be sent to kav alone on a terminal's console, so the
  # batch file runs after kav, headless.
  batch_sees() {
    printf '@echo off\r\nwinhelp exit %s\r\nif errorlevel 1 echo caught>caught.txt\r\n' "$1" >"$dir/w/sees.bat"
    rm -f "$dir/w/caught.txt"
    (cd "$dir/w" && timeout 60 wine cmd /c sees.bat </dev/null >/dev/null 2>&1)
    [ -e "$dir/w/caught.txt" ]
  }
  prompt_case() {  # name, key, expected return code, label
    local name=$1 key=$2 want=$3 label=$4
    dir=$scratch/$name
    fresh "$dir/w"
    start "$name" winhelp.exe env COMSPEC 'C:\no\such\interpreter.exe' '..\rc' kav.exe
    if ! waitfor 20 prompting "$name"; then
      fail "$label: no key prompt"; tm capture-pane -p -t "$name" | sed '/^$/d; s/^/       /'; return
    fi
    prompt_cursor=$(tm display -p -t "$name" '#{cursor_flag}')
    tm send-keys -t "$name" "$key"
    finish "$name"
    if [ "$rc" = "$want" ] && [ "$prompt_cursor" = 0 ] && [ "${cursor##* }" = 1 ] &&
       grep -Eq "$report_re" <<<"$screen" && batch_sees "$rc"; then
      pass "$label: return code $want, caught by IF ERRORLEVEL 1, the cursor hidden at the prompt and shown after kav"
    else fail "$label: rc $rc (expected $want), cursor at the prompt $prompt_cursor, after '$cursor'"
      printf '%s\n' "$screen" | sed '/^$/d; s/^/       /'
    fi
  }
  # Ctrl-C while the interpreter runs: the interpreter answers it and ends
  # (0xC000013A, too large for a DOS return code: 255), kav takes the
  # console back and ends with that code, its cursor shown.
  dir=$scratch/ctrlc_child
  fresh "$dir/w"
  child_started() { [ -e "$dir/w/child.started" ]; }
  start ctrlc_child winhelp.exe env COMSPEC winhelp.exe '..\rc' kav.exe
  if waitfor 20 child_started; then
    sleep 0.2
    tm send-keys -t ctrlc_child C-c
    finish ctrlc_child
    if [ "$rc" = 255 ] && [ "${cursor##* }" = 1 ] && ! grep -q late <<<"$screen" && [ ! -e "$dir/w/today.bat" ] &&
       batch_sees "$rc"; then
      pass "Ctrl-C while the interpreter runs: the interpreter ends, kav ends with 255 (caught by IF ERRORLEVEL 1), cursor visible"
    else fail "Ctrl-C while the interpreter runs: rc $rc, cursor '$cursor'"; printf '%s\n' "$screen" | sed '/^$/d; s/^/       /'; fi
  else fail "Ctrl-C while the interpreter runs: the interpreter never started"; fi

  prompt_case prompt_key x 5 "a key at the prompt"
  prompt_case prompt_ctrlc C-c 255 "Ctrl-C at the prompt"
  # The same error in a task run whether the user is logged on or not: the
  # console has a window, but on a window station that is not shown, where
  # no one can press a key. kav ends as a redirected run does: the report,
  # no prompt, 5 (the starter ends it after 15 s if it waits).
  dir=$scratch/unseen
  fresh "$dir/w"
  start unseen winhelp.exe unseen 15 winhelp.exe env COMSPEC 'C:\no\such\interpreter.exe' '..\rc' kav.exe
  if finish unseen && [ "$rc" = 5 ] && grep -Eq "$report_re" <<<"$screen" && ! grep -q "Hit any key" <<<"$screen"; then
    pass "an error on a window station that is not shown: the report, no key prompt, return code 5"
  else fail "an error on a window station that is not shown: rc $rc"; tm capture-pane -p -t unseen | sed '/^$/d; s/^/       /'; fi

  # The harness itself: Windows' own code for a Ctrl-C ending slips past IF
  # ERRORLEVEL 1, as the batch file would have seen it.
  if ! batch_sees $((0xC000013A)); then pass "0xC000013A, Windows' own code for a Ctrl-C ending, slips past IF ERRORLEVEL 1"
  else fail "IF ERRORLEVEL 1 took 0xC000013A for a failure: the batch file check shows nothing"; fi
  clock=("${fixed_clock[@]}")
fi

# --- The package, named with the version kav.exe gives: the members, CRLF
# texts, KAV.EXE the built program.
version=$(cd "$scratch" && timeout 60 wine "$build/kav.exe" --version </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^kav //p')
zip=$build/kav-$version-win64.zip
unzipped=$scratch/zip
if [ -z "$version" ] || [ ! -e "$zip" ]; then
  fail "no kav-VERSION-win64.zip for kav.exe --version '$version' in $build"
elif command -v unzip >/dev/null; then
  mkdir -p "$unzipped" && (cd "$unzipped" && unzip -q "$zip")
  members=$(cd "$unzipped" && find . -type f -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
  crlf=yes
  for f in KAV.TXT SUN.BAT MON.BAT TUE.BAT WED.BAT THU.BAT FRI.BAT SAT.BAT; do
    [ -s "$unzipped/$f" ] && ! tr -d '\r' <"$unzipped/$f" | cmp -s - "$unzipped/$f" &&
      [ "$(grep -c $'\r$' "$unzipped/$f")" = "$(wc -l <"$unzipped/$f")" ] || crlf="no ($f)"
  done
  days_same=yes
  for d in "${DAY_NAMES[@]}"; do
    tr -d '\r' <"$unzipped/${d^^}.BAT" | cmp -s - <(tr -d '\r' <"$demo/$d.bat") || days_same="no ($d)"
  done
  tr -d '\r' <"$unzipped/LICENSE.TXT" 2>/dev/null | cmp -s - /usr/share/common-licenses/Apache-2.0 || crlf="no (LICENSE.TXT is not the Apache License 2.0)"
  if [ "$members" = "FRI.BAT KAV.EXE KAV.TXT LICENSE.TXT MON.BAT SAT.BAT SUN.BAT THU.BAT TUE.BAT WED.BAT kav-task.xml " ] &&
     cmp -s "$unzipped/KAV.EXE" "$build/kav.exe" && [ "$crlf" = yes ] && [ "$days_same" = yes ]; then
    pass "kav-$version-win64.zip: KAV.EXE, KAV.TXT, LICENSE.TXT (the Apache License 2.0), kav-task.xml and the seven day files, texts with CR LF"
  else fail "kav-$version-win64.zip: members '$members', CR LF $crlf, day files $days_same"; fi
else skip "kav-VERSION-win64.zip" "Debian package unzip"; fi

if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  dlls=$(x86_64-w64-mingw32-objdump -p "$build/kav.exe" | awk '/DLL Name:/ { print $3 }' | LC_ALL=C sort | tr '\n' ' ')
  [ "$dlls" = "KERNEL32.dll msvcrt.dll " ] && pass "kav.exe imports only KERNEL32 and msvcrt" || fail "kav.exe imports $dlls"
  # Stripped: no debug section, no build path, only the link to the debug
  # file beside it, which holds the line tables (the report's location
  # above was named through it).
  sections=$(x86_64-w64-mingw32-objdump -h "$build/kav.exe" | awk '$2 ~ /^\./ { print $2 }' | tr '\n' ' ')
  # (objcopy writes a copy in the scratch directory: kav.exe stays as built.)
  rm -f "$scratch/debuglink.bin"
  x86_64-w64-mingw32-objcopy --dump-section .gnu_debuglink="$scratch/debuglink.bin" "$build/kav.exe" "$scratch/kav-copy.exe" 2>/dev/null
  link=$(tr -d '\0' <"$scratch/debuglink.bin" 2>/dev/null | head -c 13)
  if [[ $sections != *.debug_* ]] && [[ $sections == *.gnu_debuglink* ]] && [ "$link" = kav.exe.debug ] &&
     ! grep -qaF "$root" "$build/kav.exe" && x86_64-w64-mingw32-objdump -h "$build/kav.exe.debug" | grep -q '\.debug_line'; then
    pass "kav.exe stripped ($(stat -c %s "$build/kav.exe") bytes, no build path), its line tables in kav.exe.debug ($(stat -c %s "$build/kav.exe.debug") bytes) through its debug link"
  else fail "kav.exe: sections $sections, debug link '$link'"; fi
else skip "kav.exe's imports and sections" "needs binutils-mingw-w64-x86-64"; fi

# The version resource, as Explorer reads it (GetFileVersionInfo).
if [ -d "$unzipped" ]; then
  (cd "$scratch" && timeout 60 wine "$build/tests/winhelp.exe" version "$(winpath "$unzipped/KAV.EXE")" >"$scratch/version.txt" 2>&1 </dev/null)
  numbers=$(sed 's/\./,/g' <<<"$version").0
  expected=$(printf '%s\n' "file ${numbers//,/.}" "product ${numbers//,/.}" "FileVersion=$version" "ProductVersion=$version" \
    "ProductName=kav" "FileDescription=kav, the daily batch selector" "OriginalFilename=KAV.EXE")
  if [ "$(tr -d '\r' <"$scratch/version.txt")" = "$expected" ]; then
    pass "KAV.EXE's version resource: file and product version $version, ProductName kav, OriginalFilename KAV.EXE"
  else fail "KAV.EXE's version resource: $(tr -d '\r' <"$scratch/version.txt" | tr '\n' ';')"; fi
fi

# kav-task.xml: UTF-16 with its byte order mark and CR LF, as Task Scheduler
# exports a task; valid against the part of the task schema it uses
# (tests/win/task.xsd), every day at 00:05 with StartWhenAvailable on.
task_xml=$unzipped/kav-task.xml
xpath() { xmllint --xpath "string(//*[local-name()='$1'])" "$task_xml" 2>/dev/null; }
if ! command -v xmllint >/dev/null; then skip "kav-task.xml" "Debian package libxml2-utils"
elif [ -e "$task_xml" ]; then
  text=$(iconv -f UTF-16LE -t UTF-8 "$task_xml" 2>/dev/null)
  if [ "$(head -c 2 "$task_xml" | od -An -tx1 | tr -d ' ')" = fffe ] && [ -n "$text" ] &&
     [ "$(grep -c $'\r$' <<<"$text")" = "$(wc -l <<<"$text")" ] &&
     xmllint --noout --schema "$root/tests/win/task.xsd" "$task_xml" 2>"$scratch/xmllint.txt" &&
     [ "$(xpath StartWhenAvailable)" = true ] && [ "$(xpath DaysInterval)" = 1 ] &&
     [[ $(xpath StartBoundary) == *T00:05:00 ]] && [ "$(xpath Command)" = cmd.exe ]; then
    pass "kav-task.xml: UTF-16, CR LF, valid against the task schema, daily at 00:05, StartWhenAvailable true"
  else fail "kav-task.xml: $(head -3 "$scratch/xmllint.txt" 2>/dev/null), StartWhenAvailable '$(xpath StartWhenAvailable)'"; fi
else fail "no kav-task.xml in the package"; fi
# Its time limit, which stops a run that goes on (so that the next day's
# can start), is the one KAV.TXT and the README give.
if command -v xmllint >/dev/null && [ -e "$task_xml" ]; then
  limit=$(xpath ExecutionTimeLimit)
  hours=$([[ $limit =~ ^PT([0-9]+)H$ ]] && echo "${BASH_REMATCH[1]}")
  if [ -n "$hours" ] && [ "$hours" -ge 12 ] && tr -d '\r' <"$unzipped/KAV.TXT" | tr '\n' ' ' | grep -q "after $hours hours" &&
     tr '\n' ' ' <"$root/README.md" | grep -q "after $hours hours"; then
    pass "kav-task.xml's time limit, $limit: a day's run stopped after $hours hours, as KAV.TXT and the README say"
  else fail "kav-task.xml's time limit '$limit' is not the one KAV.TXT and the README give (or under half a day)"; fi
fi

# The daily routine as the README, KAV.TXT and kav-task.xml give it, run by
# Wine's cmd.exe as Task Scheduler would start it, in a copy of the package
# whose day files each add their day's name to ran.txt and whose today.bat
# is yesterday's: on Wednesday and Thursday today's commands run and the log
# gains each day's line; with Thursday's file missing kav fails, and
# yesterday's commands do not run again, nor stay behind to be run by hand.
# (Wine's cmd.exe runs what follows && even after a program that failed;
# the routine deletes yesterday's today.bat first, which holds there too.)
routine() {  # LABEL FOLDER WORDS...: FOLDER in WORDS is the package's folder; WORDS start in $scratch, or in the package with routine_in_package set
  local label=$1 folder=$2; shift 2
  local d=$scratch/routine words=() word log ran
  for case in present missing; do
    rm -rf "$d" && cp -r "$unzipped" "$d"
    for n in "${DAY_NAMES[@]}"; do printf '@echo off\r\necho %s>>ran.txt\r\n' "$n" >"$d/${n^^}.BAT"; done
    printf '@echo off\r\necho yesterday>>ran.txt\r\n' >"$d/TODAY.BAT"
    words=("$@")
    [ "$folder" = - ] || { words=(); for word in "$@"; do words+=("${word//"$folder"/"$(winpath "$d")"}"); done; }
    if [ $case = present ]; then dates=(2026-12-23 2026-12-24); else rm "$d/THU.BAT"; dates=(2026-12-24); fi
    for date in "${dates[@]}"; do
      at "$date 00:05:00"
      (cd "$([ -n "${routine_in_package:-}" ] && echo "$d" || echo "$scratch")" &&
         timeout 60 "${fake[@]}" wine "${words[@]}" </dev/null >/dev/null 2>&1)
    done
    log=$(cat "$d/kav.log" 2>/dev/null | tr -d '\r'); ran=$(cat "$d/ran.txt" 2>/dev/null | tr -d '\r')
    if [ $case = present ] && [ "$ran" = "$(printf 'wed\nthu')" ] && [ "$(grep -cx ' [34] ' <<<"$log")" = 2 ]; then
      pass "$label, two days: each day's commands ran once, the log gained both day lines"
    elif [ $case = missing ] && [ -z "$ran" ] && [ "$(head -1 <<<"$log")" = " 4 " ] &&
         ! cat "$d/TODAY.BAT" 2>/dev/null | tr -d '\r' | grep -qx 'echo yesterday>>ran.txt'; then
      pass "$label, the day's file missing: kav failed, yesterday's commands did not run"
    else fail "$label, $case day file: ran '$ran', log '$log'"; fi
  done
}
for doc in README.md dist/win/KAV.TXT; do
  task=$(sed -n 's/.*schtasks \/Create .*\/TR "\([^"]*\)".*/\1/p' "$root/$doc" | head -1)
  folder=$(sed -n 's/.*cd \/d \([^ &]*\).*/\1/p' <<<"$task")
  if [ -z "$task" ] || [ -z "$folder" ] || [ ! -d "$unzipped" ]; then
    fail "$doc has no 'schtasks /Create ... /TR \"cd /d FOLDER && ...\"' line, or no package to run it on"; continue
  fi
  # The scheduler hands the command line over as it stands: its words are
  # wine's arguments, no shell of ours in between.
  set -f
  # shellcheck disable=SC2086
  routine "$doc's schtasks /TR line" "$folder" $task
  set +f
  grep -q "schtasks /Create /XML kav-task.xml /TN kav" "$root/$doc" ||
    fail "$doc does not give 'schtasks /Create /XML kav-task.xml /TN kav'"
done
if [ -e "$task_xml" ] && command -v xmllint >/dev/null; then
  # The action: Command with Arguments, started in WorkingDirectory, the
  # folder the README's line names.
  [ "$(xpath WorkingDirectory)" = "$folder" ] || fail "kav-task.xml's folder '$(xpath WorkingDirectory)' is not the README's, '$folder'"
  set -f
  # shellcheck disable=SC2046
  routine_in_package=yes routine "kav-task.xml's action" - "$(xpath Command)" $(xpath Arguments)
  set +f
fi

end
