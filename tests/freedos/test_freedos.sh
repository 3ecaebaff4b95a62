#!/bin/bash
# End-to-end tests of KAV.COM on a real DOS kernel: the FreeDOS diskette of
# ../shared/freedos booted headless in qemu (tests/freedos/freedos.sh), with
# a real BIOS, FreeDOS's own COMMAND.COM and COPY, and the DOS helper
# programs of tests/dos looking at what KAV did. Each case is one boot whose
# AUTOEXEC.BAT holds its commands; the boots run side by side.
#
#   tests/freedos/test_freedos.sh [BUILD]     (BUILD: build/dos, after cmake --build build/dos)
#
# One line per case, then "N passed, M failed, K skipped". Without the
# diskette, qemu or mtools every case is skipped, with what is missing.
# KEEP=1 keeps the boots' directories for a look.
set -u

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-${KAV_DOS_BUILD:-$ROOT/build/dos}}
. "$ROOT/tests/freedos/freedos.sh"
. "$ROOT/tests/support/cases.sh"
HELPERS="PORTEXIT SCRDUMP SCRSUM GFXFILL FILLSCR STATE MEMPROBE RETCODE TICKTSR PICMASK STRICT BREAKAT CRITAT"

NO_FREEDOS=""
if missing=$(freedos_missing); then
    NO_FREEDOS="$missing is missing"
    check() { skip "$1" "$NO_FREEDOS"; }
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kav-freedos.XXXXXX")
[ "${KEEP:-0}" = 1 ] && echo "keeping $WORK" || trap 'rm -rf "$WORK"' EXIT

# A directory for one boot, with KAV.COM, the helpers and the day files.
boot_dir() {
    local dir=$WORK/$1 h
    mkdir -p "$dir"
    for h in $HELPERS; do cp "$BUILD/tests/$h.COM" "$dir/" 2>/dev/null; done
    cp "$BUILD/KAV.COM" "$dir/" 2>/dev/null
    cp "$ROOT"/dist/days/*.bat "$dir/"
    echo "$dir"
}
MAX_BOOTS=$(( $(nproc 2>/dev/null || echo 2) ))
throttle() { while [ "$(jobs -rp | wc -l)" -ge "$MAX_BOOTS" ]; do wait -n; done; }
boot() {  # NAME DATE LINE...: in the background
    local name=$1
    shift
    [ -n "$NO_FREEDOS" ] && return 0
    throttle
    freedos_boot "$WORK/$name" "$@" &
}

need_kav() { [ -f "$BUILD/KAV.COM" ] || { echo "$BUILD/KAV.COM was not built"; return 1; }; }
# The file NAME of a boot, whatever the case of its name.
file_of() { find "$WORK/$1" -maxdepth 1 -iname "$2" | head -1; }
text_of() { local f; f=$(file_of "$1" "$2"); [ -n "$f" ] && tr -d '\r' <"$f"; }
rc_of() { cat "$WORK/$1.rc" 2>/dev/null; }
field() { text_of "$1" "$2" | awk -v n="$3" '$1 == n { sub(/^[^ ]* /, ""); print; exit }'; }
# A row of a SCRDUMP file, between its bars.
screen_row() { text_of "$1" "$2" | awk -v r="$(printf 'C %02d' "$3")" 'index($0, r) == 1 { sub(/^C [0-9]+ \|/, ""); sub(/\|$/, ""); print }'; }
screen_text() { text_of "$1" "$2" | awk '/^C / { sub(/^C [0-9]+ \|/, ""); sub(/ *\|$/, ""); print }'; }
filled_row() { printf "%${2:-80}s" "" | tr ' ' "$(printf "\\$(printf '%03o' $((65 + $1 % 26)))")"; }
ended() { [ "$(rc_of "$1")" != none ] && [ -n "$(rc_of "$1")" ] || { echo "the boot did not end (see $1.log)"; return 1; }; }

# --- the boots ------------------------------------------------------------------

start=$(date +%s.%N)

# The longest boot first: 300 runs whose interpreter installs and removes a
# resident program in turn (see the company cases below).
TSR_LOOP=300
lines=()
for i in $(seq "$TSR_LOOP"); do lines+=('KAV > NUL'); done
d=$(boot_dir tsr-loop)
FREEDOS_TIMEOUT=120 boot tsr-loop 2026-12-22 'MEMPROBE M0.TXT' 'STATE S0.TXT' 'SET TICKTSR=T' 'SET COMSPEC=A:\TICKTSR.COM' \
    "${lines[@]}" 'SET COMSPEC=A:\COMMAND.COM' 'SET TICKTSR=' 'TICKTSR Q Q1.TXT' 'STATE S1.TXT' 'MEMPROBE M1.TXT'

# The job on each date, on the screen and redirected; the date DOS reports.
for date in $JOB_DATES; do
    d=$(boot_dir "job-$date")
    boot "job-$date" "$date" 'DATE /D > D.TXT' 'KAV' 'IF ERRORLEVEL 1 ECHO nonzero> EL.TXT' 'SCRDUMP S.TXT' \
        'COPY TODAY.BAT SCREEN.TXT > NUL' 'DEL TODAY.BAT' 'KAV > K.TXT'
done

# A report: on the console with its key prompt (keys sent through qemu's
# monitor), and with input redirected (no prompt); COMSPEC naming nothing.
d=$(boot_dir report-key)
FREEDOS_KEYS=ret boot report-key 2026-12-22 'SET COMSPEC=A:\NOSUCH.COM' 'KAV' 'SCRDUMP S.TXT' 'RETCODE 0' 'KAV'
# The same with no key sent: the prompt waits, and the boot does not end.
d=$(boot_dir report-nokey)
FREEDOS_TIMEOUT=10 boot report-nokey 2026-12-22 'SET COMSPEC=A:\NOSUCH.COM' 'KAV' 'ECHO end> END.TXT'
d=$(boot_dir report-input)
boot report-input 2026-12-22 'ECHO x> IN.TXT' 'SET COMSPEC=A:\NOSUCH.COM' 'KAV < IN.TXT' 'SCRDUMP S.TXT' 'KAV < IN.TXT'

# NO87: its text before the day line and after the command.
d=$(boot_dir no87)
boot no87 2026-12-22 'SET NO87=  soft' 'KAV > K.TXT'

# The README's AUTOEXEC.BAT lines, as printed: KAV.COM on the PATH, the day
# files in \DAILY with yesterday's TODAY.BAT; the day file there, missing,
# and KAV failing.
README_LINES=()
while IFS= read -r line; do README_LINES+=("$line"); done < <(
    awk '/`AUTOEXEC.BAT`:$/ { f = 1; next } f && /^    / { sub(/^    /, ""); print; g = 1; next } g { exit }' "$ROOT/README.md")
for variant in present missing failing; do
    d=$WORK/readme-$variant
    mkdir -p "$d/BIN" "$d/DAILY"
    cp "$BUILD/KAV.COM" "$d/BIN/" 2>/dev/null
    cp "$BUILD/tests/PORTEXIT.COM" "$BUILD/tests/SCRDUMP.COM" "$d/"
    cp "$ROOT"/dist/days/*.bat "$d/DAILY/"
    printf '@echo YESTERDAY\r\n' >"$d/DAILY/TODAY.BAT"
    setup=('SET PATH=A:\BIN;A:\')
    [ "$variant" = missing ] && rm -f "$d/DAILY/tue.bat"
    [ "$variant" = failing ] && setup+=('SET COMSPEC=A:\NOSUCH.COM')
    boot "readme-$variant" 2026-12-22 "${setup[@]}" "${README_LINES[@]}" 'CD \' 'SCRDUMP S.TXT' 'RETCODE 0'
done

# KAV.COM in company: a resident clock-tick program that the interpreter
# removes, installs, or has a command line of COMMAND.COM load.
d=$(boot_dir tsr-remove)
boot tsr-remove 2026-12-22 'STATE S0.TXT' 'TICKTSR I' 'TICKTSR Q Q0.TXT' 'SET TICKTSR=U' 'SET COMSPEC=A:\TICKTSR.COM' \
    'KAV > K.TXT' 'SET COMSPEC=A:\COMMAND.COM' 'SET TICKTSR=' 'TICKTSR Q Q1.TXT' 'STATE S1.TXT' 'ECHO end> END.TXT'
for variant in install:I shell:S; do
    d=$(boot_dir "tsr-${variant%%:*}")
    boot "tsr-${variant%%:*}" 2026-12-22 'STATE S0.TXT' "SET TICKTSR=${variant#*:}" 'SET TICKSHELL=A:\COMMAND.COM' \
        'SET COMSPEC=A:\TICKTSR.COM' 'KAV > K.TXT' 'SET COMSPEC=A:\COMMAND.COM' 'SET TICKSHELL=' 'SET TICKTSR=' \
        'TICKTSR Q Q1.TXT' 'STATE S1.TXT' 'TICKTSR U' 'STATE S2.TXT' 'ECHO end> END.TXT'
done
# The timer line masked, then unmasked, before KAV, on both routes.
d=$(boot_dir pic)
boot pic 2026-12-22 'SET COMSPEC=A:\RETCODE.COM' 'PICMASK 1 P0.TXT' 'KAV > K1.TXT' 'PICMASK - P1.TXT' 'KAV' \
    'PICMASK - P2.TXT' 'PICMASK 0 P3.TXT' 'KAV > K2.TXT' 'PICMASK - P4.TXT' 'KAV' 'PICMASK - P5.TXT'
# Redirected runs over a graphics picture and a text screen with the
# cursor on the bottom row (qemu's VGA).
d=$(boot_dir redirect)
boot redirect 2026-12-22 'SET COMSPEC=A:\RETCODE.COM' 'GFXFILL 13 24 0' 'SCRSUM G1A.TXT' 'KAV > G1.TXT' 'SCRSUM G1B.TXT' \
    'GFXFILL 4 24 3' 'SCRSUM G2A.TXT' 'KAV > G2.TXT' 'SCRSUM G2B.TXT' 'FILLSCR 24 5 3' 'SCRDUMP T0.TXT' 'KAV > T.TXT' \
    'SCRDUMP T1.TXT'
# A COMSPEC that names no program.
NOPROGRAMS=(X.BAT TODAY.BAT X.TXT)
lines=('ECHO @ECHO x> X.BAT' 'ECHO text> X.TXT' 'ECHO @ECHO old> TODAY.BAT')
i=0
for name in "${NOPROGRAMS[@]}"; do
    i=$((i + 1))
    lines+=("SET COMSPEC=A:\\$name" "KAV > K$i.TXT" "IF ERRORLEVEL 5 ECHO ge5> E$i.TXT" "IF ERRORLEVEL 6 ECHO ge6>> E$i.TXT")
done
d=$(boot_dir noprogram)
boot noprogram 2026-12-22 "${lines[@]}" 'SET COMSPEC=A:\COMMAND.COM' 'ECHO end> END.TXT'

# The strict helpers under the FreeDOS kernel: the job under STRICT (every
# register DOS may destroy destroyed), the machine's state before and after.
d=$(boot_dir strict)
boot strict 2026-12-22 'STRICT' 'STATE S0.TXT' 'KAV > K.TXT' 'COPY TODAY.BAT T.TXT > NUL' 'SET COMSPEC=A:\NOSUCH.COM' \
    'KAV > R.TXT' 'IF ERRORLEVEL 5 ECHO ge5> E.TXT' 'SET COMSPEC=A:\COMMAND.COM' 'STATE S1.TXT'
# FreeDOS's COMMAND.COM as a child, without KAV: what it leaves.
d=$(boot_dir freecom)
boot freecom 2026-12-22 'STATE S0.TXT' 'COMMAND /C REM' 'STATE S1.TXT'

# BREAKAT and CRITAT are not run here: their watch takes the first program
# that calls DOS after them, passing over DOSBox's shell by its code
# segment (F000h); FreeDOS's shell calls from its own, and would be watched.

wait
elapsed=$(echo "$(date +%s.%N) - $start" | bc 2>/dev/null)
[ -z "$NO_FREEDOS" ] && echo "(the boots took ${elapsed}s, side by side)"

# --- the checks -----------------------------------------------------------------

# The date FreeDOS reports, "MM-DD-YYYY", and its weekday.
dos_date() { text_of "$1" D.TXT | grep -oE '[0-9]{2}-[0-9]{2}-[0-9]{4}' | head -1; }
iso_of() { local m=${1%%-*} rest=${1#*-}; echo "${rest#*-}-$m-${rest%%-*}"; }
for date in $JOB_DATES; do
    job() {  # DATE
        need_kav || return 1
        local b=job-$1 reported iso w today
        ended "$b" || return 1
        reported=$(dos_date "$b")
        [ -n "$reported" ] || { echo "DATE /D reported nothing"; return 1; }
        iso=$(iso_of "$reported") w=$(weekday "$iso")
        # On the screen: the day line at the cursor, TODAY.BAT the day's file.
        text_of "$b" S.TXT | grep -qE "^C [0-9]+ \| $w {78}\|$" || { echo "no ' $w ' line on the screen"; return 1; }
        cmp -s "$(file_of "$b" SCREEN.TXT)" "$ROOT/dist/days/${DAY_NAMES[$w]}.bat" ||
            { echo "on the screen route TODAY.BAT is not ${DAY_NAMES[$w]}.bat"; return 1; }
        same "screen route's ERRORLEVEL" "" "$(text_of "$b" EL.TXT)" || return 1
        # Redirected: the day line's five bytes, then COPY's words; the job done; 0 carried out.
        same "output start" "$(text_bytes " $w \r\n")" "$(head -c 5 "$(file_of "$b" K.TXT)" | bytes /dev/stdin)" || return 1
        today=$(file_of "$b" TODAY.BAT)
        cmp -s "$today" "$ROOT/dist/days/${DAY_NAMES[$w]}.bat" || { echo "TODAY.BAT is not ${DAY_NAMES[$w]}.bat"; return 1; }
        same "ERRORLEVEL" 0 "$(rc_of "$b")"
    }
    check "freedos: on $date (as FreeDOS reports it) the day line and TODAY.BAT on both routes, ERRORLEVEL 0" job "$date"
done
date_wrong() {
    local reported
    reported=$(dos_date job-2099-12-31)
    [ -n "$reported" ] || { echo "DATE /D reported nothing"; return 1; }
    same "2099-12-31 as FreeDOS reports it" "11-25-2063" "$reported"
}
check "freedos: the kernel's date past 2079 is its own (2099-12-31 reads 11-25-2063), and KAV takes the date it reports" date_wrong

report_key() {
    need_kav || return 1
    local b=report-key screen
    ended "$b" || return 1
    screen=$(screen_text "$b" S.TXT)
    grep -qx ' 2' <<<"$screen" || { echo "no day line on the screen"; return 1; }
    grep -qE '^Illegal function call in module !KAV     at address [0-9A-F]{4}:[0-9A-F]{4}$' <<<"$screen" ||
        { echo "no report on the screen"; return 1; }
    grep -qx 'Hit any key to return to system' <<<"$screen" || { echo "no key prompt on the screen"; return 1; }
    same "ERRORLEVEL" 5 "$(rc_of "$b")"
}
check "freedos: a report on the console waits at its key prompt; a key sent through qemu's monitor ends it with 5" report_key
report_waits() {
    need_kav || return 1
    same "how the boot ended" none "$(rc_of report-nokey)" || return 1
    [ -z "$(file_of report-nokey END.TXT)" ] || { echo "the batch file went on without a key"; return 1; }
}
check "freedos: without a key the report's prompt keeps waiting (the boot is stopped after 10 s)" report_waits
report_input() {
    need_kav || return 1
    local b=report-input screen
    ended "$b" || return 1
    screen=$(screen_text "$b" S.TXT)
    grep -qE '^Illegal function call in module !KAV     at address [0-9A-F]{4}:[0-9A-F]{4}$' <<<"$screen" ||
        { echo "no report on the screen"; return 1; }
    ! grep -q 'Hit any key' <<<"$screen" || { echo "a key prompt with input redirected"; return 1; }
    same "ERRORLEVEL" 5 "$(rc_of "$b")"
}
check "freedos: with input redirected the report shows no key prompt and the boot goes on, ERRORLEVEL 5" report_input

no87() {
    need_kav || return 1
    ended no87 || return 1
    same "output start" "$(text_bytes 'soft\r\n 2 \r\nsoft\r\n')" "$(head -c 17 "$(file_of no87 K.TXT)" | bytes /dev/stdin)" || return 1
    cmp -s "$(file_of no87 TODAY.BAT)" "$ROOT/dist/days/tue.bat" || { echo "TODAY.BAT is not tue.bat"; return 1; }
    same "ERRORLEVEL" 0 "$(rc_of no87)"
}
check "freedos: NO87's text before the day line and after the command, the job done in software, ERRORLEVEL 0" no87

readme() {  # VARIANT
    need_kav || return 1
    local b=readme-$1 screen
    [ "${#README_LINES[@]}" -ge 5 ] || { echo "no AUTOEXEC.BAT lines found in README.md"; return 1; }
    ended "$b" || return 1
    screen=$(screen_text "$b" S.TXT)
    ! grep -q YESTERDAY <<<"$screen" || { echo "yesterday's TODAY.BAT ran"; return 1; }
    case $1 in
    present) grep -qx 'Today is Tuesday.' <<<"$screen" || { echo "TUE.BAT did not run"; return 1; } ;;
    missing)
        ! grep -q 'Today is' <<<"$screen" || { echo "a day file ran"; return 1; }
        grep -qx ' 2' <<<"$screen" || { echo "KAV.LOG was not shown"; return 1; } ;;
    failing)
        ! grep -q 'Today is' <<<"$screen" || { echo "a day file ran"; return 1; }
        grep -qE '^Illegal function call in module !KAV' <<<"$screen" || { echo "KAV.LOG's report was not shown"; return 1; } ;;
    esac
}
check "freedos: the README's AUTOEXEC.BAT lines, booted as printed, run today's file and not yesterday's" readme present
check "freedos: the same with the day file missing: KAV.LOG shown, no day file run, the boot goes on" readme missing
check "freedos: the same with KAV failing (COMSPEC naming nothing): its report shown from KAV.LOG, the boot goes on" readme failing

# FreeDOS's COMMAND.COM, run as a child, leaves the divide-error vector
# pointing at its own handler in the memory it gives back (FREECOM below):
# what a child leaves is the child's, so where it is the child, vector 00
# is not compared (IGNORE=00).
state_same() {  # BOOT A B
    local a b differ
    a=$(file_of "$1" "$2.TXT") b=$(file_of "$1" "$3.TXT")
    [ -s "$a" ] && [ -s "$b" ] || { echo "$3.TXT was not written"; return 1; }
    differ=$(diff <(tr -d '\r' <"$a" | grep -v "^${IGNORE:-none} ") <(tr -d '\r' <"$b" | grep -v "^${IGNORE:-none} ") |
        grep '^[<>]' | head -4 | xargs)
    [ -z "$differ" ] || { echo "$3 differs from $2: $differ"; return 1; }
}
day_line() { same "output" "$(text_bytes " 2 \r\n")" "$(head -c 5 "$(file_of "$1" K.TXT)" | bytes /dev/stdin)"; }
tsr_remove() {
    need_kav || return 1
    local b=tsr-remove
    [ -n "$(file_of $b END.TXT)" ] || { echo "the boot did not reach its end"; return 1; }
    day_line $b || return 1
    [[ "$(field $b Q0.TXT resident)" =~ ^[0-9A-F]{4}$ ]] || { echo "TICKTSR was not resident before KAV"; return 1; }
    same "resident after" none "$(field $b Q1.TXT resident)" || return 1
    state_same $b S0 S1
}
check "freedos in company: a COMSPEC that removes a resident 1Ch program: 1Ch as the child left it, the boot goes on, the machine as before it" tsr_remove
tsr_installed() {  # VARIANT
    need_kav || return 1
    local b=tsr-$1 at ticks vector differ
    [ -n "$(file_of "$b" END.TXT)" ] || { echo "the boot did not reach its end"; return 1; }
    day_line "$b" || return 1
    at=$(field "$b" Q1.TXT resident) ticks=$(field "$b" Q1.TXT ticks)
    [[ "$at" =~ ^[0-9A-F]{4}$ ]] || { echo "1Ch does not point to the resident program the child installed"; return 1; }
    [ "${ticks:-0}" -ge 2 ] || { echo "the resident program counted ${ticks:-no} ticks of four"; return 1; }
    vector=$(field "$b" S1.TXT 1C)
    same "1Ch's segment" "$at" "${vector%%:*}" || return 1
    differ=$(diff <(text_of "$b" S0.TXT | grep -v "^1C \|^mcb\|^${IGNORE:-none} ") <(text_of "$b" S1.TXT | grep -v "^1C \|^mcb\|^${IGNORE:-none} ") |
        grep '^[<>]' | head -3 | xargs)
    [ -z "$differ" ] || { echo "other state changed: $differ"; return 1; }
    state_same "$b" S0 S2
}
check "freedos in company: a COMSPEC that installs a resident 1Ch program: hooked and counting after KAV; removed, the machine as before" tsr_installed install
shell_job() {
    IGNORE=00 tsr_installed shell || return 1
    cmp -s "$(file_of tsr-shell TODAY.BAT)" "$ROOT/dist/days/tue.bat" || { echo "TODAY.BAT is not tue.bat"; return 1; }
}
check "freedos in company: a /C command line of FreeDOS's COMMAND.COM that loads a resident 1Ch program: hooked after KAV, the job done" shell_job
tsr_loop() {
    need_kav || return 1
    local b=tsr-loop
    [ -s "$(file_of $b M1.TXT)" ] || { echo "the $TSR_LOOP runs did not end"; return 1; }
    same "free memory" "$(text_of $b M0.TXT)" "$(text_of $b M1.TXT)" || return 1
    same "resident after" none "$(field $b Q1.TXT resident)" || return 1
    state_same $b S0 S1
}
check "freedos in company: $TSR_LOOP runs whose interpreter installs and removes a resident program in turn keep the free memory, the vectors and the chain" tsr_loop
pic_kept() {
    need_kav || return 1
    local p0 p3
    p0=$(field pic P0.TXT pic) p3=$(field pic P3.TXT pic)
    [ -n "$p0" ] && (( 0x$p0 & 1 )) || { echo "PICMASK did not mask the timer line"; return 1; }
    [ -n "$p3" ] && (( !(0x$p3 & 1) )) || { echo "PICMASK did not unmask the timer line"; return 1; }
    same "masked, redirected" "$p0" "$(field pic P1.TXT pic)" || return 1
    same "masked, on the screen" "$p0" "$(field pic P2.TXT pic)" || return 1
    same "unmasked, redirected" "$p3" "$(field pic P4.TXT pic)" || return 1
    same "unmasked, on the screen" "$p3" "$(field pic P5.TXT pic)"
}
check "freedos in company: the timer line masked or unmasked before KAV is so after it, on both routes" pic_kept
redirect() {
    need_kav || return 1
    local i
    for i in 1 2; do
        [ -s "$(file_of redirect G${i}B.TXT)" ] || { echo "G${i}B.TXT was not written"; return 1; }
        same "picture $i: mode, cursor, display memory" "$(text_of redirect G${i}A.TXT | xargs)" "$(text_of redirect G${i}B.TXT | xargs)" ||
            return 1
        same "picture $i: output" "$(text_bytes " 2 \r\n\r\n")" "$(bytes "$(file_of redirect G$i.TXT)")" || return 1
    done
    cmp -s "$(file_of redirect T0.TXT)" "$(file_of redirect T1.TXT)" || { echo "the text screen changed"; return 1; }
    same "text output" "$(text_bytes " 2 \r\n\r\n")" "$(bytes "$(file_of redirect T.TXT)")"
}
check "freedos in company: a redirected run leaves the screen as found (modes 13h and 04h, text from the bottom row), seven bytes from there" redirect
noprogram() {  # NUMBER
    need_kav || return 1
    local b=noprogram
    [ -n "$(file_of $b END.TXT)" ] || { echo "the boot did not reach its end"; return 1; }
    same "day line" "$(text_bytes " 2 \r\n")" "$(head -c 5 "$(file_of $b K$1.TXT)" | bytes /dev/stdin)" || return 1
    [[ "$(text_of $b K$1.TXT | tail -1)" =~ ^"Illegal function call in module !KAV     at address "[0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
        { echo "no report"; return 1; }
    same "return code" ge5 "$(text_of $b E$1.TXT | xargs)" || return 1
    same "TODAY.BAT" "@ECHO old" "$(text_of $b TODAY.BAT)"
}
i=0
for name in "${NOPROGRAMS[@]}"; do
    i=$((i + 1))
    check "freedos in company: COMSPEC naming $name is refused: error 5 with its report, ERRORLEVEL 5, nothing run" noprogram $i
done

strict() {
    need_kav || return 1
    local b=strict
    ended $b || return 1
    day_line $b || return 1
    cmp -s "$(file_of $b T.TXT)" "$ROOT/dist/days/tue.bat" || { echo "TODAY.BAT is not tue.bat"; return 1; }
    [[ "$(text_of $b R.TXT | tail -1)" =~ ^"Illegal function call in module !KAV" ]] || { echo "no report"; return 1; }
    same "return code" ge5 "$(text_of $b E.TXT | xargs)" || return 1
    IGNORE=00 state_same $b S0 S1
}
freecom() {
    local differ
    differ=$(diff <(text_of freecom S0.TXT | grep -v '^mcb') <(text_of freecom S1.TXT | grep -v '^mcb') | grep '^>' | cut -c3-4 | xargs)
    same "vectors COMMAND /C changes" 00 "$differ"
}
check "freedos: its COMMAND.COM as a child leaves vector 00 changed (and nothing else), KAV or not" freecom
check "freedos strict: under STRICT the job and a report as without it, the machine as before" strict
summary
