#!/bin/bash
# KAV.COM in DOSBox-X, which can be what DOSBox 0.74 cannot: an 8086, a 286,
# a 386 without a coprocessor. DOSBox-X runs as WebAssembly from the npm
# package "emulators" (tests/dosx/session.js runs one session).
#
#   tests/dosx/test_dosx.sh [BUILD]    (after cmake --preset dos && cmake --build build/dos)
#
# The package is looked for in $KAV_EMULATORS (its dist folder), else in
# BUILD/../dosx (where ./test installs it), and installed there with npm
# when missing. Without node or npm every case is skipped, the reason shown.
# A session that the emulator itself crashed is run again (at most three
# times), and said so; a case is never passed without its session.
set -u

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-${KAV_DOS_BUILD:-$ROOT/build/dos}}
BUILD=$(cd "$BUILD" 2>/dev/null && pwd || echo "$BUILD")
EMULATORS_VERSION=8.4.2
PREFIX=$(dirname "$BUILD")/dosx
DIST=${KAV_EMULATORS:-$PREFIX/node_modules/emulators/dist}

. "$ROOT/tests/support/cases.sh"  # check, same, bytes, text_bytes, summary
finish() { summary; exit; }

# --- skipping -----------------------------------------------------------------

missing=""
for tool in node npm timeout; do command -v "$tool" >/dev/null 2>&1 || { missing=$tool; break; }; done
if [ -z "$missing" ] && [ ! -f "$DIST/emulators.js" ] && [ -z "${KAV_EMULATORS:-}" ]; then
    mkdir -p "$PREFIX"
    timeout 300 npm install --prefix "$PREFIX" --no-audit --no-fund --no-save "emulators@$EMULATORS_VERSION" \
        >"$PREFIX/npm.log" 2>&1 || { echo "npm could not install emulators@$EMULATORS_VERSION:"; tail -5 "$PREFIX/npm.log"; }
fi
if [ -n "$missing" ] || [ ! -f "$DIST/emulators.js" ]; then
    package=${missing/timeout/coreutils}
    [ -n "$missing" ] && echo "skipped: $missing is not installed (Debian package ${package/#node/nodejs})" ||
        echo "skipped: the npm package emulators@$EMULATORS_VERSION is not in $DIST"
    # The cases at the top level, and those of the two loops over two machines.
    skipped=$(( $(grep -c '^check ' "$0") + 2 * $(grep -c '^    check ' "$0") ))
    finish
fi

# --- the sessions -------------------------------------------------------------

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kav-dosx.XXXXXX")
[ "${KEEP:-0}" = 1 ] && echo "keeping $WORK" || trap 'rm -rf "$WORK"' EXIT
crashes=0 sessions=0

# session NAME CPUTYPE FPU [KEY-AFTER] -- LINE...: one session on the day
# files, KAV.COM and the helpers; its files and standard output in
# $WORK/NAME/out. Run again when the emulator crashed. DOSX_MACHINE names
# the [dosbox] machine (default svga_s3).
session() {
    local name=$1 cpu=$2 fpu=$3 key=""
    shift 3
    [ "$1" != -- ] && key=$1 && shift
    shift
    local dir=$WORK/$name
    mkdir -p "$dir/in"
    cp "$ROOT"/demo/*.bat "$dir/in/"
    cp "$BUILD/KAV.COM" "$dir/in/" 2>/dev/null
    local h
    for h in RETCODE FILLSCR SCRDUMP NOCOPROC TICKTSR PICMASK GFXFILL SCRSUM STATE MEMPROBE; do
        cp "$BUILD/tests/$h.COM" "$dir/in/" 2>/dev/null
    done
    node -e '
        const [dir, cpu, fpu, key, machine, ...lines] = process.argv.slice(1);
        const c = { cputype: cpu, fpu: fpu === "1", machine, dir: dir + "/in", out: dir + "/out", date: "12/22/2026", lines,
                    timeout: 90 };
        if (key) c.key = { after: key, code: 32 };
        process.stdout.write(JSON.stringify(c));
    ' "$dir" "$cpu" "$fpu" "$key" "${DOSX_MACHINE:-svga_s3}" "$@" >"$dir/config.json"
    local attempt status
    for attempt in 1 2 3; do
        rm -rf "$dir/out"
        timeout 150 node "$ROOT/tests/dosx/session.js" "$DIST" "$dir/config.json" >>"$dir/log" 2>&1
        status=$?
        echo "attempt $attempt: status $status" >>"$dir/log"
        [ "$status" = 0 ] || [ "$status" = 4 ] && break
        [ "$status" = 0 ] && break
        echo "$name: the emulator crashed (attempt $attempt); the session is run again" >>"$dir/crashes"
    done
    return "$status"
}

# KAV's bytes on standard output between two markers the batch file echoes.
between() {  # NAME N
    local f=$WORK/$1/out/STDOUT.TXT
    [ -f "$f" ] || return 0
    awk -v b="KAVBEGIN$2" -v e="KAVEND$2" 'BEGIN { RS = "\001" } { s = index($0, b "\r\n"); if (!s) exit; t = substr($0, s + length(b) + 2); x = index(t, e); if (x) printf "%s", substr(t, 1, x - 1) }' "$f" |
        bytes /dev/stdin
}
file_of() { tr -d '\r\n' <"$WORK/$1/out/$2" 2>/dev/null; }
screen_row() { tr -d '\r' <"$1" | awk -v r="$(printf 'C %02d' "$2")" 'index($0, r) == 1 { sub(/^C [0-9]+ \|/, ""); sub(/\|$/, ""); print }'; }
filled_row() { printf "%${2:-80}s" "" | tr ' ' "$(printf "\\$(printf '%03o' $((65 + $1 % 26)))")"; }

# The runs of a 386, with and without its coprocessor, the cursor first put
# at the top (from the bottom row the interpreter's return would add a line
# end to the output): the day line alone
# (RETCODE.COM as the interpreter), with a NO87 text, the whole job with
# DOSBox-X's COMMAND.COM, the line on the screen; without one, the
# equipment word then made to claim one.
job386=('FILLSCR 0 0' 'set COMSPEC=C:\RETCODE.COM' 'echo KAVBEGIN1' 'KAV > NUL' 'echo KAVEND1' 'if errorlevel 1 echo ge1> E1.TXT'
    'set NO87=abc' 'echo KAVBEGIN2' 'KAV > NUL' 'echo KAVEND2' 'set NO87=' 'FILLSCR 5 10' 'KAV' 'SCRDUMP S.TXT'
    'set COMSPEC=Z:\COMMAND.COM' 'KAV > NUL' 'if errorlevel 1 echo ge1> E3.TXT' 'copy TODAY.BAT T3.TXT > NUL')
claim=('NOCOPROC claim' 'del TODAY.BAT' 'set COMSPEC=C:\RETCODE.COM' 'echo KAVBEGIN4' 'KAV > NUL' 'echo KAVEND4'
    'set COMSPEC=Z:\COMMAND.COM' 'KAV > NUL' 'if errorlevel 1 echo ge1> E4.TXT' 'copy TODAY.BAT T4.TXT > NUL' 'NOCOPROC on')
# An older processor: the message, 255, nothing copied.
old=('echo KAVBEGIN1' 'KAV > NUL' 'echo KAVEND1' 'if errorlevel 255 echo ge255> E1.TXT'
    'if errorlevel 1 echo ge1> F1.TXT')
# An error report on the screen whose key prompt is answered by a key.
report=('set COMSPEC=C:\NOSUCH.COM' 'KAV' 'if errorlevel 5 echo ge5> E5.TXT' 'if errorlevel 6 echo ge6> E6.TXT')

# KAV.COM in company: a resident clock-tick program that the interpreter
# removes and one it installs (TICKTSR), the timer line masked and not, a
# COMSPEC that names no program; 300 runs whose interpreter installs and
# removes the resident program in turn.
NOPROGRAMS=(X.BAT TODAY.BAT X.TXT)
noprogram=('echo @echo x> X.BAT' 'echo text> X.TXT' 'echo @echo old> TODAY.BAT')
i=0
for name in "${NOPROGRAMS[@]}"; do
    i=$((i + 1))
    noprogram+=("set COMSPEC=C:\\$name" "echo KAVBEGIN$i" 'KAV > NUL' "echo KAVEND$i" "if errorlevel 5 echo ge5> N$i.TXT"
        "if errorlevel 6 echo ge6>> N$i.TXT" "if errorlevel 255 echo ge255>> N$i.TXT")
done
noprogram+=('set COMSPEC=Z:\COMMAND.COM')
company=('STATE R0.TXT' 'TICKTSR I' 'set TICKTSR=U' 'set COMSPEC=C:\TICKTSR.COM' 'KAV > NUL' 'set COMSPEC=Z:\COMMAND.COM'
    'set TICKTSR=' 'TICKTSR Q R1.TXT' 'STATE R2.TXT'
    'STATE I0.TXT' 'set TICKTSR=I' 'set COMSPEC=C:\TICKTSR.COM' 'KAV > NUL' 'set COMSPEC=Z:\COMMAND.COM' 'set TICKTSR='
    'TICKTSR Q I1.TXT' 'TICKTSR U' 'STATE I2.TXT'
    'STATE H0.TXT' 'set TICKTSR=S' 'set TICKSHELL=Z:\COMMAND.COM' 'set COMSPEC=C:\TICKTSR.COM' 'KAV > NUL'
    'set COMSPEC=Z:\COMMAND.COM' 'set TICKSHELL=' 'set TICKTSR=' 'TICKTSR Q H1.TXT' 'copy TODAY.BAT H.TXT > NUL' 'TICKTSR U'
    'STATE H2.TXT'
    'set COMSPEC=C:\RETCODE.COM' 'echo KAVBEGIN9' 'GFXFILL 13 24 0' 'SCRSUM V0.TXT' 'KAV > NUL' 'SCRSUM V1.TXT' 'echo KAVEND9'
    'set COMSPEC=Z:\COMMAND.COM'
    'set COMSPEC=C:\RETCODE.COM' 'PICMASK 1 P0.TXT' 'KAV > NUL' 'PICMASK - P1.TXT' 'KAV' 'PICMASK - P2.TXT' 'PICMASK 0 P3.TXT'
    'KAV > NUL' 'PICMASK - P4.TXT' 'KAV' 'PICMASK - P5.TXT' 'set COMSPEC=Z:\COMMAND.COM' "${noprogram[@]}")
TSR_LOOP=300
tsr_loop=('MEMPROBE M0.TXT' 'STATE S0.TXT' 'set TICKTSR=T' 'set COMSPEC=C:\TICKTSR.COM')
for i in $(seq "$TSR_LOOP"); do tsr_loop+=('KAV > NUL'); done
tsr_loop+=('set COMSPEC=Z:\COMMAND.COM' 'set TICKTSR=' 'TICKTSR Q Q1.TXT' 'STATE S1.TXT' 'MEMPROBE M1.TXT')
# On an EGA: redirected runs over modes 04h and 0Dh and over text with the
# cursor on the bottom row; the day line in mode 83h (set without clearing)
# and 03h.
# (The markers on standard output are echoed before the picture is made and
# after it is looked at: an echo writes on the screen.)
ega=('set COMSPEC=C:\RETCODE.COM' 'echo KAVBEGIN1' 'GFXFILL 4 24 3' 'SCRSUM G1A.TXT' 'KAV > NUL' 'SCRSUM G1B.TXT'
    'echo KAVEND1' 'echo KAVBEGIN2' 'GFXFILL D 24 0' 'SCRSUM G2A.TXT' 'KAV > NUL' 'SCRSUM G2B.TXT' 'echo KAVEND2'
    'echo KAVBEGIN3' 'FILLSCR 24 5 3' 'SCRDUMP T0.TXT' 'KAV > NUL' 'SCRDUMP T1.TXT' 'echo KAVEND3'
    'FILLSCR 5 10 83' 'KAV' 'SCRDUMP E83.TXT' 'FILLSCR 5 10 3' 'KAV' 'SCRDUMP E03.TXT')

if [ -f "$BUILD/KAV.COM" ]; then
    session 386 386 1 -- "${job386[@]}" &
    session 386-nofpu 386 0 -- "${job386[@]}" "${claim[@]}" &
    session 286 286 0 -- "${old[@]}" &
    session 8086 8086 0 -- "${old[@]}" &
    session report 386 1 "in module !KAV" -- "${report[@]}" &
    session company 386 1 -- "${company[@]}" &
    session tsr-loop 386 1 -- "${tsr_loop[@]}" &
    DOSX_MACHINE=ega session ega 386 1 -- "${ega[@]}" &
    DOSX_MACHINE=ega session ega-8086 8086 0 -- "${noprogram[@]}" &
    wait
    sessions=9
    crashes=$(cat "$WORK"/*/crashes 2>/dev/null | wc -l)
fi
need_kav() { [ -f "$BUILD/KAV.COM" ] || { echo "KAV.COM was not built"; return 1; }; }
ended() { [ -f "$WORK/$1/out/_DONE.TXT" ] || { echo "the session did not end: $(tail -3 "$WORK/$1/log" 2>/dev/null | xargs)"; return 1; }; }

# --- the cases ------------------------------------------------------------------

for s in 386 386-nofpu; do
    five_bytes() {
        need_kav && ended "$1" || return 1
        same "output" "$(text_bytes ' 2 \r\n')" "$(between "$1" 1)" || return 1
        same "ERRORLEVEL" "" "$(file_of "$1" E1.TXT)"
    }
    check "dosbox-x $s: redirected, exactly ' 2 ' CR LF on 22 December 2026, return code 0" five_bytes "$s"
    no87() {
        need_kav && ended "$1" || return 1
        same "output" "$(text_bytes 'abc\r\n 2 \r\nabc\r\n')" "$(between "$1" 2)"
    }
    check "dosbox-x $s: NO87=abc is written before and after the command" no87 "$s"
    job() {
        need_kav && ended "$1" || return 1
        cmp -s "$WORK/$1/out/T3.TXT" "$ROOT/demo/tue.bat" || { echo "TODAY.BAT is not tue.bat"; return 1; }
        same "ERRORLEVEL" "" "$(file_of "$1" E3.TXT)"
    }
    check "dosbox-x $s: COMMAND.COM copies tue.bat over TODAY.BAT, return code 0" job "$s"
    screen() {
        need_kav && ended "$1" || return 1
        local f=$WORK/$1/out/S.TXT
        same "row 5" "$(filled_row 5 | cut -c1-10) 2 $(filled_row 5 | cut -c1-67)" "$(screen_row "$f" 5)" || return 1
        same "row 6" "$(filled_row 6)" "$(screen_row "$f" 6)"
    }
    check "dosbox-x $s: on the screen the line goes at the cursor (row 5, column 10), the next row untouched" screen "$s"
done

claimed() {
    need_kav && ended 386-nofpu || return 1
    same "output" "$(text_bytes ' 2 \r\n')" "$(between 386-nofpu 4)" || return 1
    cmp -s "$WORK/386-nofpu/out/T4.TXT" "$ROOT/demo/tue.bat" || { echo "TODAY.BAT is not tue.bat"; return 1; }
    same "ERRORLEVEL" "" "$(file_of 386-nofpu E4.TXT)"
}
check "dosbox-x 386 without a coprocessor, the equipment word claiming one: the probe finds none, the job is done" claimed

for s in 286 8086; do
    old_processor() {
        need_kav && ended "$1" || return 1
        same "output" "$(text_bytes 'kav needs a 386 or later\r\n')" "$(between "$1" 1)" || return 1
        same "ERRORLEVEL 255" "ge255" "$(file_of "$1" E1.TXT)" || return 1
        [ -z "$(find "$WORK/$1/out" -maxdepth 1 -iname today.bat)" ] || { echo "a TODAY.BAT appeared"; return 1; }
    }
    check "dosbox-x $s: 'kav needs a 386 or later', return code 255, nothing copied" old_processor "$s"
done

key_report() {
    need_kav && ended report || return 1
    local out
    out=$(tr -d '\r' <"$WORK/report/out/STDOUT.TXT" 2>/dev/null)
    echo "$out" | grep -q "^Illegal function call in module !KAV     at address [0-9A-F]\{4\}:[0-9A-F]\{4\}$" ||
        { echo "no report on standard output"; return 1; }
    echo "$out" | grep -q "^Hit any key to return to system" || { echo "no key prompt"; return 1; }
    same "ERRORLEVEL" "ge5" "$(file_of report E5.TXT)$(file_of report E6.TXT)"
}
check "dosbox-x 386: an error report on the screen waits for a key; a key press ends it with 5" key_report

# --- KAV.COM in company ----------------------------------------------------------

out_of() { tr -d '\r' <"$WORK/$1/out/$2" 2>/dev/null; }
field_of() { out_of "$1" "$2" | awk -v n="$3" '$1 == n { sub(/^[^ ]* /, ""); print; exit }'; }
state_same() {  # SESSION A B
    [ -s "$WORK/$1/out/$3.TXT" ] || { echo "$3.TXT was not written"; return 1; }
    local differ
    differ=$(diff <(out_of "$1" "$2.TXT") <(out_of "$1" "$3.TXT") | grep '^[<>]' | head -4 | xargs)
    [ -z "$differ" ] || { echo "$3 differs from $2: $differ"; return 1; }
}
tsr_remove() {
    need_kav && ended company || return 1
    same "resident after" none "$(field_of company R1.TXT resident)" || return 1
    state_same company R0 R2
}
check "dosbox-x in company: a COMSPEC that removes a resident 1Ch program: 1Ch as the child left it, the machine as before the program" tsr_remove
tsr_install() {
    need_kav && ended company || return 1
    local at ticks
    at=$(field_of company I1.TXT resident) ticks=$(field_of company I1.TXT ticks)
    [[ "$at" =~ ^[0-9A-F]{4}$ ]] || { echo "1Ch does not point to the resident program the child installed"; return 1; }
    [ "${ticks:-0}" -ge 2 ] || { echo "the resident program counted ${ticks:-no} ticks of four"; return 1; }
    state_same company I0 I2
}
check "dosbox-x in company: a COMSPEC that installs a resident 1Ch program: hooked and counting after KAV; removed, the machine as before" tsr_install
tsr_shell() {
    need_kav && ended company || return 1
    local at ticks
    at=$(field_of company H1.TXT resident) ticks=$(field_of company H1.TXT ticks)
    [[ "$at" =~ ^[0-9A-F]{4}$ ]] || { echo "1Ch does not point to the resident program the command line loaded"; return 1; }
    [ "${ticks:-0}" -ge 2 ] || { echo "the resident program counted ${ticks:-no} ticks of four"; return 1; }
    cmp -s "$WORK/company/out/H.TXT" "$ROOT/demo/tue.bat" || { echo "TODAY.BAT is not tue.bat"; return 1; }
    state_same company H0 H2
}
check "dosbox-x in company: a /C command line of COMMAND.COM that loads a resident 1Ch program: hooked after KAV, the job done" tsr_shell
vga_picture() {
    need_kav && ended company || return 1
    [ -s "$WORK/company/out/V1.TXT" ] || { echo "V1.TXT was not written"; return 1; }
    same "mode 13h: mode, cursor, display memory" "$(out_of company V0.TXT | xargs)" "$(out_of company V1.TXT | xargs)" || return 1
    same "output" "$(text_bytes ' 2 \r\n\r\n')" "$(between company 9)"
}
check "dosbox-x in company: a redirected run over a VGA's mode 13h picture leaves it as found" vga_picture
tsr_loop() {
    need_kav && ended tsr-loop || return 1
    same "free memory" "$(out_of tsr-loop M0.TXT)" "$(out_of tsr-loop M1.TXT)" || return 1
    same "resident after" none "$(field_of tsr-loop Q1.TXT resident)" || return 1
    state_same tsr-loop S0 S1
}
check "dosbox-x in company: $TSR_LOOP runs whose interpreter installs and removes a resident program in turn keep the free memory, the vectors and the chain" tsr_loop
pic_kept() {
    need_kav && ended company || return 1
    local p0 p3
    p0=$(field_of company P0.TXT pic) p3=$(field_of company P3.TXT pic)
    [ -n "$p0" ] && (( 0x$p0 & 1 )) || { echo "PICMASK did not mask the timer line"; return 1; }
    [ -n "$p3" ] && (( !(0x$p3 & 1) )) || { echo "PICMASK did not unmask the timer line"; return 1; }
    same "masked, redirected" "$p0" "$(field_of company P1.TXT pic)" || return 1
    same "masked, on the screen" "$p0" "$(field_of company P2.TXT pic)" || return 1
    same "unmasked, redirected" "$p3" "$(field_of company P4.TXT pic)" || return 1
    same "unmasked, on the screen" "$p3" "$(field_of company P5.TXT pic)"
}
check "dosbox-x in company: the timer line masked or unmasked before KAV is so after it, on both routes" pic_kept
noprogram_refused() {  # SESSION NUMBER NAME
    need_kav && ended "$1" || return 1
    local out
    out=$(between "$1" "$2")
    [[ "$(printf '%b' "$(printf '\\%03o' $out)" | tr -d '\r' | tail -1)" =~ ^"Illegal function call in module !KAV     at address "[0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
        { echo "no report: $out"; return 1; }
    same "start" "$(text_bytes ' 2 \r\n')" "$(echo "$out" | cut -d' ' -f1-5)" || return 1
    same "return code" ge5 "$(file_of "$1" "N$2.TXT")" || return 1
    same "TODAY.BAT" "@echo old" "$(out_of "$1" TODAY.BAT)"
}
i=0
for name in "${NOPROGRAMS[@]}"; do
    i=$((i + 1))
    check "dosbox-x in company: COMSPEC naming $name is refused: error 5 with its report, return code 5, nothing run" noprogram_refused company $i "$name"
done
noprogram_8086() {
    need_kav && ended ega-8086 || return 1
    local i
    for i in 1 2 3; do
        same "output $i" "$(text_bytes 'kav needs a 386 or later\r\n')" "$(between ega-8086 $i)" || return 1
        same "return code $i" ge5ge6ge255 "$(file_of ega-8086 "N$i.TXT")" || return 1
    done
    same "TODAY.BAT" "@echo old" "$(out_of ega-8086 TODAY.BAT)"
}
check "dosbox-x 8086 on an EGA: with COMSPEC naming X.BAT, TODAY.BAT or X.TXT, KAV refuses the processor first: 255, nothing run, the batch file ends" noprogram_8086
ega_redirect() {
    need_kav && ended ega || return 1
    local i
    for i in 1 2; do
        [ -s "$WORK/ega/out/G${i}B.TXT" ] || { echo "G${i}B.TXT was not written"; return 1; }
        same "picture $i: mode, cursor, display memory" "$(out_of ega G${i}A.TXT | xargs)" "$(out_of ega G${i}B.TXT | xargs)" || return 1
        same "picture $i: output" "$(text_bytes ' 2 \r\n\r\n')" "$(between ega $i)" || return 1
    done
    [ -s "$WORK/ega/out/T1.TXT" ] || { echo "T1.TXT was not written"; return 1; }
    same "text screen" "$(out_of ega T0.TXT)" "$(out_of ega T1.TXT)" >/dev/null || { echo "the text screen changed"; return 1; }
    same "text output" "$(text_bytes ' 2 \r\n\r\n')" "$(between ega 3)"
}
check "dosbox-x on an EGA: a redirected run leaves the screen as found (modes 04h and 0Dh, text from the bottom row)" ega_redirect
ega_text() {  # MODE
    need_kav && ended ega || return 1
    local f=$WORK/ega/out/E$1.TXT r
    same "mode" "mode $1 columns 80 rows 25 page 0" "$(tr -d '\r' <"$f" 2>/dev/null | head -1)" || return 1
    same "row 5" "$(filled_row 5 | cut -c1-10) 2 $(filled_row 5 | cut -c1-67)" "$(screen_row "$f" 5)" || return 1
    for r in 0 4 6 24; do same "row $r" "$(filled_row $r)" "$(screen_row "$f" $r)" || return 1; done
}
check "dosbox-x on an EGA in mode 83h (set without clearing): the day line at the cursor, nothing cleared" ega_text 83
check "dosbox-x on an EGA in mode 03h: the same" ega_text 03

echo "dosbox-x: $sessions sessions, $crashes of them crashed by the emulator and run again"
[ "$crashes" -gt 0 ] && cat "$WORK"/*/crashes
finish
