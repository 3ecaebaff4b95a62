#!/bin/bash
# End-to-end tests of the DOS build: KAV.COM and the DOS platform's services
# run in headless DOSBox under faketime (tests/dos/dosbox.sh), with the DOS
# helper programs of tests/dos looking at what they did.
#
#   tests/dos/test_dos.sh        (after cmake --preset dos && cmake --build build/dos)
#
# One line per case, then "N passed, M failed, K skipped". Without dosbox or faketime
# every case is skipped. KEEP=1 keeps the DOSBox directories for a look.
set -u

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${KAV_DOS_BUILD:-$ROOT/build/dos}
. "$ROOT/tests/dos/dosbox.sh"

HELPERS="SCRDUMP VECTORS MEMPROBE NOCOPROC BIG FILLSCR RETCODE PLATTEST ENDWITH FPUCW UNPACK STRICT BREAKAT CRITAT STATE TICKTSR PICMASK GFXFILL SCRSUM"
. "$ROOT/tests/support/cases.sh"  # check, same, bytes, text_bytes, weekday, JOB_DATES, summary
DATES=$JOB_DATES
FPU_CASES=${FPU_CASES:-60000}
DAYS=(sun mon tue wed thu fri sat)

finish() { summary; exit; }

# --- skipping -----------------------------------------------------------------

# Without DOSBox nothing runs, and every case is shown as skipped.
NO_DOSBOX=""
if missing=$(dosbox_missing); then
    package=$missing
    [ "$missing" = timeout ] && package=coreutils
    NO_DOSBOX="$missing is not installed (Debian package $package)"
    check() { skip "$1" "$NO_DOSBOX"; }
    pass() { skip "$1" "$NO_DOSBOX"; }
    fail() { skip "$1" "$NO_DOSBOX"; }
fi

# --- helpers for the cases ----------------------------------------------------

# The value of NAME in a "name value" file (the rest of the line).
field() { [ -f "$1" ] || return 0; tr -d '\r' <"$1" | awk -v n="$2" '$1 == n { sub(/^[^ ]* /, ""); print; exit }'; }

# fields FILE NAME=VALUE...: every named field has its value.
fields() {
    local file=$1 pair
    shift
    [ -s "$file" ] || { echo "$(basename "$file") was not written"; return 1; }
    for pair in "$@"; do
        same "${pair%%=*}" "${pair#*=}" "$(field "$file" "${pair%%=*}")" || return 1
    done
}


# A row of a SCRDUMP file: its characters (between the bars) or attributes.
screen_row() { tr -d '\r' <"$1" | awk -v r="$(printf 'C %02d' "$2")" 'index($0, r) == 1 { sub(/^C [0-9]+ \|/, ""); sub(/\|$/, ""); print }'; }
screen_attributes() { tr -d '\r' <"$1" | awk -v r="$(printf 'A %02d' "$2")" 'index($0, r) == 1 { sub(/^A [0-9]+ /, ""); print }'; }
screen_cursor() { tr -d '\r' <"$1" | awk '$1 == "cursor" { print $2, $3, $5 }'; }
# The row FILLSCR leaves: 80 (or $2) times the letter of row r.
filled_row() { printf "%${2:-80}s" "" | tr ' ' "$(printf "\\$(printf '%03o' $((65 + $1 % 26)))")"; }

# A directory for one DOSBox run, with the helpers, KAV.COM and the
# day files.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kav-dos.XXXXXX")
[ "${KEEP:-0}" = 1 ] && echo "keeping $WORK" || trap 'rm -rf "$WORK"' EXIT
run_dir() {
    local dir=$WORK/$1
    mkdir -p "$dir"
    local h
    for h in $HELPERS; do cp "$BUILD/tests/$h.COM" "$dir/" 2>/dev/null; done
    [ -f "$BUILD/KAV.COM" ] && cp "$BUILD/KAV.COM" "$dir/"
    cp "$ROOT"/dist/days/*.bat "$dir/"
    echo "$dir"
}


# --- build --------------------------------------------------------------------

# The limits of the build (KAV.budget, from cmake/dos.cmake): what the
# segment allows, the file's budget, and what kav keeps while its child
# runs, of which the resident part of its image is the most.
budget() { tr -d '\r' <"$BUILD/KAV.budget" 2>/dev/null | awk -v n="$1" '$1 == n { print $2 }'; }
build_size() {
    [ -f "$BUILD/KAV.COM" ] || { echo "$BUILD/KAV.COM was not built"; return 1; }
    local size limit
    size=$(stat -c %s "$BUILD/KAV.COM") limit=$(budget limit)
    [ -n "$limit" ] || { echo "no limit in $BUILD/KAV.budget"; return 1; }
    [ "$size" -gt 0 ] && [ "$size" -le "$limit" ] || { echo "$size bytes, the limit $limit"; return 1; }
}
build_helpers() {
    local h missing=""
    for h in $HELPERS; do [ -s "$BUILD/tests/$h.COM" ] || missing="$missing $h.COM"; done
    [ -z "$missing" ] || { echo "not built:$missing"; return 1; }
}
check "build: KAV.COM is built and within the segment's limit" build_size
build_budget() {
    [ -f "$BUILD/KAV.COM" ] || { echo "$BUILD/KAV.COM was not built"; return 1; }
    local file resident size top
    file=$(budget file) resident=$(budget resident)
    [ -n "$file" ] && [ -n "$resident" ] || { echo "no budgets in $BUILD/KAV.budget"; return 1; }
    size=$(stat -c %s "$BUILD/KAV.COM")
    top=$(( 0x$(nm "$BUILD/KAV.elf" | awk '$3 == "__transient_start" { print $1 }') ))
    [ "$size" -le "$file" ] || { echo "KAV.COM is $size bytes, its budget $file"; return 1; }
    [ "$top" -le "$resident" ] || { echo "the resident part is $top bytes, the budget $resident"; return 1; }
}
check "build: KAV.COM and its resident part within their budgets" build_budget
check "build: the DOS helper programs are built" build_helpers
HAVE_KAV=0
[ -f "$BUILD/KAV.COM" ] && HAVE_KAV=1
need_kav() { [ "$HAVE_KAV" = 1 ] || { echo "KAV.COM was not built"; return 1; }; }

# --- the DOSBox runs, side by side -------------------------------------------

g++ -O2 -std=c++20 -o "$WORK/fpu_oracle" "$ROOT/tests/dos/fpu_oracle.cc" 2>"$WORK/fpu_oracle.log"

# At most two DOSBox runs per processor at once, so that a small machine
# finishes every run well inside its time limit.
MAX_RUNS=$(( $(nproc 2>/dev/null || echo 2) * 2 ))
throttle() { while [ "$(jobs -rp | wc -l)" -ge "$MAX_RUNS" ]; do wait -n; done; }

# Each group of cases below holds its runs (run_NAME: they start their
# DOSBox runs, in the background where they can) beside the checks of what
# the runs left (checks_NAME), and is registered with group PHASE NAME
# RUN... . run_all, at the end, starts every run of phase 1 and waits for
# them, then those of phase 2 (which read what phase 1 left), then runs
# every group's checks in the order of this file.
CHECKS=() RUNS1=() RUNS2=()
group() {  # PHASE NAME RUN...
    local phase=$1 name=$2
    shift 2
    CHECKS+=("checks_${name//-/_}")
    if [ "$phase" = 1 ]; then RUNS1+=("$@"); else RUNS2+=("$@"); fi
}
run_all() {
    local f
    if [ -z "$NO_DOSBOX" ]; then
        for f in "${RUNS1[@]}"; do "$f"; done
        wait
        for f in "${RUNS2[@]}"; do "$f"; done
        wait
    fi
    for f in "${CHECKS[@]}"; do "$f"; done
}

# --- the harness --------------------------------------------------------------

run_errorlevel() {
    local d machine date
    # The shell's ERRORLEVEL after RETCODE.COM.
    d=$(run_dir errorlevel)
    throttle; dosbox_run "$d" 2026-12-22 'RETCODE 7' 'if errorlevel 7 echo ge7>> EL.TXT' 'if errorlevel 8 echo ge8>> EL.TXT' \
        'RETCODE 0' 'if not errorlevel 1 echo zero>> EL.TXT' 'RETCODE 255' 'if errorlevel 255 echo ge255>> EL.TXT' &
}
checks_harness() {
    errorlevels() {
        same "ERRORLEVEL tests" "ge7 zero ge255" "$(tr -d '\r' <"$WORK/errorlevel/EL.TXT" | xargs)"
    }
    check "dosbox: IF ERRORLEVEL follows a program's return code" errorlevels
}
group 1 harness run_errorlevel

# KAV.COM on each date, and the date DOS reports that day.
run_dates() {
    local d machine date
    # KAV.COM on each date: once with a command interpreter that writes
    # nothing (RETCODE.COM), for kav's own output alone, and once with
    # DOSBox's, which copies the day's file.
    for date in $DATES; do
        d=$(run_dir "date-$date")
        throttle; dosbox_run "$d" "$date" 'PLATTEST D.TXT basic' 'set COMSPEC=C:\RETCODE.COM' 'KAV > ALONE.TXT' \
            'if errorlevel 1 echo nonzero> EL.TXT' 'set COMSPEC=Z:\COMMAND.COM' 'KAV > OUT.TXT' \
            'if errorlevel 1 echo nonzero>> EL.TXT' &
    done
}
checks_dates() {
    for date in $DATES; do
        dos_date() {
            fields "$WORK/date-$1/D.TXT" "date=$1" "dos-weekday=$(weekday "$1")"
        }
        check "dosbox: faketime sets the DOS date $date (and DOS's weekday agrees with GNU date)" dos_date "$date"
    done


    for date in $DATES; do
        alone() {
            need_kav || return 1
            local d=$WORK/date-$1 w
            w=$(weekday "$1")
            same "output bytes" "$(text_bytes " $w \r\n")" "$(bytes "$d/ALONE.TXT")"
        }
        check "kav: on $date the redirected output is exactly ' $(weekday "$date") ' CR LF" alone "$date"
        today() {
            need_kav || return 1
            local d=$WORK/date-$1 w today
            w=$(weekday "$1")
            today=$(find "$d" -maxdepth 1 -iname today.bat | head -1)
            [ -n "$today" ] || { echo "no TODAY.BAT"; return 1; }
            cmp -s "$today" "$ROOT/dist/days/${DAYS[$w]}.bat" || { echo "TODAY.BAT is not ${DAYS[$w]}.bat"; return 1; }
            # kav's line, then what the interpreter's copy wrote.
            same "output start" "$(text_bytes " $w \r\n")" "$(head -c 5 "$d/OUT.TXT" | bytes /dev/stdin)"
        }
        check "kav: on $date TODAY.BAT is ${DAYS[$(weekday "$date")]}.bat" today "$date"
        code() {
            need_kav || return 1
            same "return codes" "" "$(tr -d '\r\n' <"$WORK/date-$1/EL.TXT" 2>/dev/null)"
        }
        check "kav: on $date both runs return 0" code "$date"
    done
}
group 1 dates run_dates

# --- the platform's services ----------------------------------------------------

run_basic() {
    local d machine date
    # The services, with standard output on the console and in a file, and
    # under another DOS version.
    d=$(run_dir basic)
    throttle; dosbox_run "$d" 2026-12-22 'PLATTEST B.TXT basic' 'PLATTEST BR.TXT basic > BR.OUT' \
        'ver set 3 30' 'PLATTEST BV.TXT basic' 'PLATTEST E.TXT exec' 'UNPACK' &
}
checks_services() {
    B=$WORK/basic
    # KAV.COM's own image unpacks (every kav case shows it); this block also has
    # literal runs and matches whose counts take several bytes, which the
    # image need not have.
    check "services: a packed block with long literal runs and long matches unpacks to its data" \
        same "UNPACK.TXT" "unpacked" "$(tr -d '\r\n' <"$B/UNPACK.TXT" 2>/dev/null)"
    check "services: version major and minor (5.00, and 3.30 after ver set 3 30)" \
        eval 'fields "$B/B.TXT" version=5.00 && fields "$B/BV.TXT" version=3.30'
    check "services: program segment prefix, environment segment and its COMSPEC entry" \
        fields "$B/B.TXT" psp-is-cs=1 environment-is-psp-2c=1 'comspec=Z:\COMMAND.COM'
    check "services: a vector set, read back from DOS and from the table, then restored" \
        fields "$B/B.TXT" vector-set=12345678 vector-table=12345678 vector-restored=1
    check "services: the dword at 0000:0512 written and read, low byte first" \
        fields "$B/B.TXT" low-memory=CAFEF00D low-memory-bytes=CA0D
    check "services: Ctrl-Break checking switched on and off" fields "$B/B.TXT" break-on=1 break-off=0
    check "services: the interrupt flag, and the timer line masked and given back as found (unmasked, or masked), the other lines alone" \
        fields "$B/B.TXT" pic-masked=01 pic-unmasked=00 pic-kept-masked=00 pic-timer-bit=1 interrupt-flag=2

    device_info() {
        local console file
        console=$(field "$B/B.TXT" device-1)
        file=$(field "$B/BR.TXT" device-1)
        [ $((0x${console:-0} & 0x82)) = $((0x82)) ] || { echo "console output: $console"; return 1; }
        [ $((0x${file:-80} & 0x80)) = 0 ] || { echo "redirected output: $file"; return 1; }
        local input
        input=$(field "$B/B.TXT" device-0)
        [ $((0x${input:-0} & 0x81)) = $((0x81)) ] || { echo "console input: $input"; return 1; }
        fields "$B/B.TXT" device-99=0000
    }
    check "services: device information tells the console from a file (and an unknown handle is a file)" device_info

    check "services: room above the stack, paragraphs, and the block resized (FFFFh refused with the largest size)" \
        fields "$B/B.TXT" room-begin-is-stack-top=1 room-limit=10000 paragraphs-10000=1000 paragraphs-1001=0101 \
        paragraphs-1000=0100 top-of-memory=1 resize-ffff-error=0008 resize-largest-error=0000 block-end-is-psp-2=1 \
        resize-800-error=0000 room-limit-800=08000 room-limit-1000=10000
    check "services: file names parsed three times in a row as the command tail is" \
        fields "$B/B.TXT" parse-1-end=05 parse-2-end=0D parse-3-end=17 'fcb-1=0 SUN     BAT' 'fcb-2=0 TODAY   BAT'
    check "services: load-and-execute runs a child and keeps locals and segments; a missing program gives 2" \
        fields "$B/E.TXT" exec-result=0000 exec-child-code=07 exec-canary=5EC0DE55 exec-segments-kept=1 \
        exec-missing=0002 exec-lower-case=0000
    check "services: load-and-execute refuses a name that is no .COM or .EXE (a .BAT, none, an empty one) with 11, unloaded" \
        fields "$B/E.TXT" exec-batch=000B exec-no-extension=000B exec-empty=000B
}
group 1 services run_basic

# The x87 against the host CPU.
run_fpu() {
    local d machine date
    # The x87 against the host CPU.
    d=$(run_dir fpu)
    if [ -x "$WORK/fpu_oracle" ]; then
        "$WORK/fpu_oracle" 20261222 "$FPU_CASES" "$d/FPUIN.TXT" "$d/FPUEXP.TXT"
        throttle; dosbox_run "$d" 2026-12-22 'PLATTEST FPUOUT.TXT fpu FPUIN.TXT' &
    fi
}
checks_x87() {
    fpu_oracle() {
        [ -x "$WORK/fpu_oracle" ] || { cat "$WORK/fpu_oracle.log"; return 1; }
        local out=$WORK/fpu/FPUOUT.TXT exp=$WORK/fpu/FPUEXP.TXT
        [ -s "$out" ] || { echo "no results"; return 1; }
        cmp -s "$out" "$exp" && return 0
        local differ first
        differ=$(diff <(tr -d '\r' <"$out") <(tr -d '\r' <"$exp") | grep -c '^<')
        first=$(cmp "$out" "$exp" | awk '{ print $NF }')
        echo "$differ of $FPU_CASES differ; the first at line $first:" \
            "case '$(tr -d '\r' <"$WORK/fpu/FPUIN.TXT" | sed -n "${first}p")'" \
            "x87 '$(tr -d '\r' <"$out" | sed -n "${first}p")' host '$(tr -d '\r' <"$exp" | sed -n "${first}p")'"
        return 1
    }
    check "x87: $FPU_CASES additions, compares and conversions give the host CPU's bits" fpu_oracle
}
group 1 x87 run_fpu

# --- fault handlers ---------------------------------------------------------------

run_faults() {
    local d machine date
    # Fault handlers, with the vector table before and after.
    d=$(run_dir faults)
    throttle; dosbox_run "$d" 2026-12-22 'VECTORS V0.TXT' 'PLATTEST DIV.TXT divide' 'PLATTEST OVF.TXT overflow' \
        'PLATTEST BRK.TXT ctrlc' 'PLATTEST CRIT.TXT critical' 'PLATTEST CRST.TXT critical-in-reset' \
        'PLATTEST COP.TXT coproc' 'PLATTEST COPI.TXT coproc-idle' 'VECTORS V1.TXT' &
}
checks_handlers() {
    F=$WORK/faults
    handler_common() { fields "$1" handler-segment-is-cs=1 segments-own=1 stack-own=1; }
    located_at_site() {
        handler_common "$1" || return 1
        same "location" "$(field "$1" site)" "$(field "$1" location)"
    }
    check "handlers: divide fault, on a foreign stack, located at the DIV" \
        eval 'fields "$F/DIV.TXT" fault=00 && located_at_site "$F/DIV.TXT"'
    check "handlers: overflow trap, located at the INTO" \
        eval 'fields "$F/OVF.TXT" fault=01 && located_at_site "$F/OVF.TXT"'
    check "handlers: Ctrl-C enters the break with 255" eval 'fields "$F/BRK.TXT" break-code=FF && handler_common "$F/BRK.TXT"'
    check "handlers: critical error passes DI's low byte, AH bit 7 and the attribute word at BP:SI+4" \
        eval 'fields "$F/CRIT.TXT" critical-code=02 critical-not-disk=1 critical-attribute=8004 && handler_common "$F/CRIT.TXT"'
    check "handlers: a critical error during the disk reset is answered with ignore" \
        fields "$F/CRST.TXT" critical-action=00 returned=1
    coprocessor_fault() {
        fields "$1" fault=03 || return 1
        handler_common "$1" || return 1
        # DOSBox stores no x87 instruction address: the interrupted CS:IP then.
        local at
        at=$(field "$1" location)
        [ "$at" = "$(field "$1" site)" ] || [ "$at" = "$(field "$1" interrupted)" ] ||
            { echo "location $at"; return 1; }
    }
    check "handlers: coprocessor error tells a zero divide from the status word" coprocessor_fault "$F/COP.TXT"
    check "handlers: an NMI with no coprocessor error pending goes on to the handler found before (returned from when none)" \
        fields "$F/COPI.TXT" passed-on=1 returned=1 passed-on-to-none=0 returned-alone=1
    vectors_kept() {
        [ -s "$1" ] && [ -s "$2" ] || { echo "vector tables missing"; return 1; }
        diff <(head -256 "$1") <(head -256 "$2") >/dev/null || { diff "$1" "$2" | head -4; return 1; }
    }
    check "handlers: every vector is as before once the handler tests have given theirs back" vectors_kept "$F/V0.TXT" "$F/V1.TXT"
}
group 1 handlers run_faults

# --- video ------------------------------------------------------------------------

run_video() {
    local d machine date
    # Video services and text cells, on a VGA, a CGA and a monochrome
    # adapter, and on display page 1.
    for machine in svga_s3 cga hercules; do
        d=$(run_dir "video-$machine")
        DOSBOX_MACHINE=$machine dosbox_run "$d" 2026-12-22 'FILLSCR 0 0' 'PLATTEST V.TXT video' 'SCRDUMP S.TXT' &
    done
    d=$(run_dir video-modes)
    throttle; dosbox_run "$d" 2026-12-22 'PLATTEST M.TXT modes' &
    d=$(run_dir video-page)
    throttle; dosbox_run "$d" 2026-12-22 'FILLSCR 0 0' 'PLATTEST V.TXT video-page' 'SCRDUMP S1.TXT' 'SCRDUMP S0.TXT 0' &
}
checks_video() {
    video() {  # MACHINE MODE LAST-ROW
        local v=$WORK/video-$1/V.TXT s=$WORK/video-$1/S.TXT
        fields "$v" "mode=$2" columns=50 page=00 "last-row=$3" cursor-after-set=0904 shape-after-set=0B0C \
            equipment-is-bios-word=1 equipment-changed=0002 || return 1
        same "row 3" "$(filled_row 3 | cut -c1-10)kav cells$(filled_row 3 | cut -c1-61)" "$(screen_row "$s" 3)" || return 1
        same "row 3 attributes" "1E*10 4F*9 1E*61" "$(screen_attributes "$s" 3)" || return 1
        same "row 0" "$(filled_row 0 | cut -c1-75)kav c" "$(screen_row "$s" 0)" || return 1
        same "row 0 attributes" "1E*75 07*5" "$(screen_attributes "$s" 0)" || return 1
        # Rows 5 to 7, columns 20 to 29, scrolled up by one.
        same "row 5" "$(filled_row 5 | cut -c1-20)$(filled_row 6 | cut -c1-10)$(filled_row 5 | cut -c1-50)" \
            "$(screen_row "$s" 5)" || return 1
        same "row 7" "$(filled_row 7 | cut -c1-20)          $(filled_row 7 | cut -c1-50)" "$(screen_row "$s" 7)" || return 1
        same "row 7 attributes" "1E*20 2F*10 1E*50" "$(screen_attributes "$s" 7)" || return 1
        same "row 24" "$(filled_row 24)" "$(screen_row "$s" 24)" || return 1
        # The cursor word written alone; the shape as last set (hidden bit on).
        same "cursor" "12 34 2607" "$(screen_cursor "$s")"
    }
    check "video: text cells, attributes, scroll, cursor and cursor word on a VGA" video svga_s3 03 18
    check "video: the same on a CGA (cells written in the horizontal retrace; no EGA rows)" video cga 03 00
    check "video: the same on a monochrome adapter (mode 7, memory at B000h)" video hercules 07 00
    video_page() {
        local p=$WORK/video-page
        fields "$p/V.TXT" page=01 || return 1
        same "page 1 row 2" "    page one$(printf '%68s' '')" "$(screen_row "$p/S1.TXT" 2)" || return 1
        same "page 1 row 2 attributes" "07*4 70*8 07*68" "$(screen_attributes "$p/S1.TXT" 2)" || return 1
        same "page 1 cursor" "20 1 0607" "$(screen_cursor "$p/S1.TXT")" || return 1
        same "page 0 row 2" "$(filled_row 2)" "$(screen_row "$p/S0.TXT" 2)" || return 1
        same "page 0 cursor" "0 0 0607" "$(screen_cursor "$p/S0.TXT")"
    }
    check "video: on display page 1 the cells and cursor word are page 1's, page 0 is left alone" video_page

    # The mode 0Fh reports after setting each mode of PLATTEST's list, and
    # whether the platform finds it shows text (graphics modes' sizes are not
    # looked at).
    video_modes() {
        local m=$WORK/video-modes/M.TXT
        fields "$m" "mode-003=03 1 80 24" "mode-055=55 1 132 24" "mode-054=54 1 132 42" || return 1
        local g
        for g in 013:13 06A:6A 101:69; do
            same "mode ${g%%:*}" "${g#*:} 0" "$(field "$m" "mode-${g%%:*}" | cut -d' ' -f1-2)" || return 1
        done
    }
    check "video: text and graphics told apart for the IBM modes by number, for an S3's and VESA's by the adapter" video_modes
}
group 1 video run_video

# --- the helper programs -----------------------------------------------------------

run_nocoproc() {
    local d machine date
    # The equipment word's coprocessor bit taken away and given back.
    d=$(run_dir nocoproc)
    throttle; dosbox_run "$d" 2026-12-22 'PLATTEST V0.TXT video' 'NOCOPROC off' 'PLATTEST V1.TXT video' 'NOCOPROC on' \
        'PLATTEST V2.TXT video' &
}
run_memory() {
    local d machine date
    # Memory: what loadfix takes, and a large program that no longer fits.
    d=$(run_dir memory)
    throttle; dosbox_run "$d" 2026-12-22 'MEMPROBE M0.TXT' 'PLATTEST R0.TXT run BIG.COM' 'loadfix -64' 'MEMPROBE M1.TXT' \
        'loadfix -500' 'MEMPROBE M2.TXT' 'PLATTEST R1.TXT run BIG.COM' 'PLATTEST R2.TXT run RETCODE.COM' &
}
checks_helpers() {
    nocoproc() {
        local n=$WORK/nocoproc e0 e1 e2
        e0=$(field "$n/V0.TXT" equipment) e1=$(field "$n/V1.TXT" equipment) e2=$(field "$n/V2.TXT" equipment)
        [ -n "$e0" ] && [ $((0x$e0 & 2)) = 2 ] || { echo "no coprocessor bit to start with: $e0"; return 1; }
        same "NOCOPROC off" "$(printf '%04X' $((0x$e0 & ~2 & 0xFFFF)))" "$e1" || return 1
        same "NOCOPROC on" "$e0" "$e2"
    }
    check "helpers: NOCOPROC clears the equipment word's coprocessor bit and puts it back" nocoproc

    memory() {
        local m=$WORK/memory m0 m1 m2
        m0=$(tr -d '\r\n' <"$m/M0.TXT") m1=$(tr -d '\r\n' <"$m/M1.TXT") m2=$(tr -d '\r\n' <"$m/M2.TXT")
        [ -n "$m0" ] && [ "$m0" -gt 30000 ] || { echo "free at start: '$m0'"; return 1; }
        # loadfix -N takes N KB and the same few paragraphs more each time.
        local more=$((m0 - m1 - 64 * 64))
        [ "$more" -ge 0 ] && [ "$more" -le 128 ] || { echo "loadfix -64 took $((m0 - m1)) paragraphs"; return 1; }
        same "loadfix -500" "$((500 * 64 + more))" "$((m1 - m2))"
    }
    check "helpers: MEMPROBE sees exactly what loadfix takes" memory
    big() {
        local m=$WORK/memory
        fields "$m/R0.TXT" run-result=0000 && fields "$m/R1.TXT" run-result=0008 && fields "$m/R2.TXT" run-result=0000
    }
    check "helpers: BIG.COM loads with the memory free at start, and not once loadfix has taken most (a small program still does)" big
}
group 1 helpers run_nocoproc run_memory

# --- KAV.COM ------------------------------------------------------------------------

run_kav_vectors() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    # The machine as kav leaves it, its screen route, its start-up texts.
    d=$(run_dir kav-vectors)
    throttle; dosbox_run "$d" 2026-12-22 'set COMSPEC=C:\RETCODE.COM' 'VECTORS V0.TXT' 'PLATTEST P0.TXT basic' \
        'KAV > K.TXT' 'VECTORS V1.TXT' 'PLATTEST P1.TXT basic' &
}
checks_kav_vectors() {
    kav_vectors() {
        need_kav || return 1
        local k=$WORK/kav-vectors
        vectors_kept "$k/V0.TXT" "$k/V1.TXT" || return 1
        same "0000:0512" "$(field "$k/V0.TXT" 0512)" "$(field "$k/V1.TXT" 0512)" || return 1
        same "interrupt controller mask" "$(field "$k/P0.TXT" pic)" "$(field "$k/P1.TXT" pic)"
    }
    check "kav: every interrupt vector, 0000:0512 and the interrupt mask are given back" kav_vectors
}
group 1 kav-vectors run_kav_vectors

run_kav_child_vectors() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    # Every vector and 0000:0512 while the child runs (VECTORS.COM as the
    # command interpreter).
    d=$(run_dir kav-child-vectors)
    throttle; dosbox_run "$d" 2026-12-22 'VECTORS V0.TXT' 'set COMSPEC=C:\VECTORS.COM' 'KAV > K.TXT' &
}
checks_kav_child_vectors() {
    kav_child_vectors() {
        need_kav || return 1
        local k=$WORK/kav-child-vectors
        [ -s "$k/VECTORS.TXT" ] || { echo "VECTORS did not run as the command interpreter"; return 1; }
        # All but 22h, the terminate address DOS sets for every child.
        local differ
        differ=$(diff <(tr -d '\r' <"$k/V0.TXT" | grep -v '^22 ') <(tr -d '\r' <"$k/VECTORS.TXT" | grep -v '^22 '))
        [ -z "$differ" ] || { echo "$differ" | head -6; return 1; }
    }
    check "kav: while the child runs every vector (EFh and F0h included) and 0000:0512 are as before kav" kav_child_vectors
}
group 1 kav-child-vectors run_kav_child_vectors

run_kav_x87() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    # The x87 control word before kav, in the child and after it: with the
    # coprocessor in use, with NO87, and with the equipment word saying none.
    d=$(run_dir kav-x87)
    throttle; dosbox_run "$d" 2026-12-22 'set COMSPEC=C:\FPUCW.COM' 'FPUCW set 027F' 'KAV > K1.TXT' 'FPUCW' \
        'set NO87=soft' 'FPUCW set 0B7F' 'KAV > K2.TXT' 'FPUCW' 'set NO87=' \
        'NOCOPROC off' 'FPUCW set 037F' 'KAV > K3.TXT' 'FPUCW' 'NOCOPROC on' &
}
checks_kav_x87() {
    kav_x87() {
        need_kav || return 1
        local k=$WORK/kav-x87
        same "control words (before, in the child, after)" \
            "cw 027F|cw 027F|cw 027F|cw 0B7F|cw 0B7F|cw 0B7F|cw 037F|cw 037F|cw 037F" \
            "$(tr -d '\r' <"$k/FPUCW.TXT" 2>/dev/null | paste -sd '|')" || return 1
        same "day lines" " 2 |soft| 2 |soft| 2 " "$(cat "$k/K1.TXT" "$k/K2.TXT" "$k/K3.TXT" 2>/dev/null | tr -d '\r' | paste -sd '|')"
    }
    check "kav: the x87 control word in the child and after kav is the user's (coprocessor, NO87, none in the equipment word)" kav_x87

    kav_287() {
        need_kav || return 1
        local found
        found=$(objdump -d -Mi8086 "$BUILD/KAV.elf" | grep -oiE '\b(fucomp?p?|fprem1|fsin|fcos|fsincos)\b' | sort -u | xargs)
        same "387-only instructions" "" "$found"
    }
    check "kav: KAV.COM has no x87 instruction that a 287 lacks (no FUCOM family, FPREM1, FSIN, FCOS, FSINCOS)" kav_287
}
group 1 kav-x87 run_kav_x87

run_kav_screen() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    for machine in svga_s3 cga hercules; do
        d=$(run_dir "kav-screen-$machine")
        DOSBOX_MACHINE=$machine dosbox_run "$d" 2026-12-22 'set COMSPEC=C:\RETCODE.COM' \
            'FILLSCR 5 10' 'KAV' 'SCRDUMP S1.TXT' 'FILLSCR 24 3' 'KAV' 'SCRDUMP S2.TXT' \
            'FILLSCR 7 78' 'KAV' 'SCRDUMP S3.TXT' &
    done
}
checks_kav_screen() {
    kav_screen() {
        need_kav || return 1
        local k=$WORK/kav-screen-$1 r
        # Cursor at row 5, column 10: " 2 " there in attribute 7, the line ended.
        same "row 5" "$(filled_row 5 | cut -c1-10) 2 $(filled_row 5 | cut -c1-67)" "$(screen_row "$k/S1.TXT" 5)" || return 1
        same "row 5 attributes" "1E*10 07*3 1E*67" "$(screen_attributes "$k/S1.TXT" 5)" || return 1
        same "row 6" "$(filled_row 6)" "$(screen_row "$k/S1.TXT" 6)" || return 1
        same "cursor" "6 0 0607" "$(screen_cursor "$k/S1.TXT")" || return 1
        # Started on the bottom row: the rows above scroll (twice: before the
        # line and at its end), the bottom row keeps what it showed.
        same "row 21" "$(filled_row 23)" "$(screen_row "$k/S2.TXT" 21)" || return 1
        same "row 22" "    2$(printf '%75s' '')" "$(screen_row "$k/S2.TXT" 22)" || return 1
        same "row 23" "$(printf '%80s' '')" "$(screen_row "$k/S2.TXT" 23)" || return 1
        same "row 24" "$(filled_row 24)" "$(screen_row "$k/S2.TXT" 24)" || return 1
        same "cursor" "23 0 0607" "$(screen_cursor "$k/S2.TXT")" || return 1
        # Two columns left: " 2 " does not fit and goes to the next row.
        same "row 7" "$(filled_row 7)" "$(screen_row "$k/S3.TXT" 7)" || return 1
        same "row 8" " 2 $(filled_row 8 | cut -c1-77)" "$(screen_row "$k/S3.TXT" 8)" || return 1
        same "cursor" "9 0 0607" "$(screen_cursor "$k/S3.TXT")"
    }
    check "kav: the day's line on the screen (at the cursor, from the bottom row, in the last columns) on a VGA" \
        kav_screen svga_s3
    check "kav: the same on a CGA" kav_screen cga
    check "kav: the same on a monochrome adapter" kav_screen hercules
}
group 1 kav-screen run_kav_screen

run_kav_modes() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    # Text modes the BIOS mode number does not name (an S3's 132x43 and
    # 132x25), from the bottom row and mid-screen, and a graphics mode.
    d=$(run_dir kav-modes)
    throttle; dosbox_run "$d" 2026-12-22 'set COMSPEC=C:\RETCODE.COM' \
        'FILLSCR 42 5 54' 'KAV' 'SCRDUMP S1.TXT' 'FILLSCR 20 60 54' 'KAV' 'SCRDUMP S2.TXT' \
        'FILLSCR 24 3 55' 'KAV' 'SCRDUMP S3.TXT' 'FILLSCR 10 129 55' 'KAV' 'SCRDUMP S4.TXT' \
        'FILLSCR 0 0 6A' 'KAV' 'SCRDUMP S5.TXT' 'FILLSCR 0 0 3' &
}
checks_kav_modes() {
    kav_modes() {
        need_kav || return 1
        local k=$WORK/kav-modes blank
        blank=$(printf '%132s' '')
        # 132x43 from the bottom row: the text area scrolls before the line and
        # at its end; the bottom row keeps what it showed.
        same "mode" "mode 54 columns 132 rows 43 page 0" "$(tr -d '\r' <"$k/S1.TXT" | head -1)" || return 1
        same "row 0" "$(filled_row 2 132)" "$(screen_row "$k/S1.TXT" 0)" || return 1
        same "row 39" "$(filled_row 41 132)" "$(screen_row "$k/S1.TXT" 39)" || return 1
        same "row 40" "      2$(printf '%125s' '')" "$(screen_row "$k/S1.TXT" 40)" || return 1
        same "row 41" "$blank" "$(screen_row "$k/S1.TXT" 41)" || return 1
        same "row 42" "$(filled_row 42 132)" "$(screen_row "$k/S1.TXT" 42)" || return 1
        same "cursor" "41 0 0607" "$(screen_cursor "$k/S1.TXT")" || return 1
        # 132x43 mid-screen: the line at the cursor, nothing else touched.
        same "row 20" "$(filled_row 20 132 | cut -c1-60) 2 $(filled_row 20 132 | cut -c1-69)" "$(screen_row "$k/S2.TXT" 20)" || return 1
        same "row 20 attributes" "1E*60 07*3 1E*69" "$(screen_attributes "$k/S2.TXT" 20)" || return 1
        same "row 0" "$(filled_row 0 132)" "$(screen_row "$k/S2.TXT" 0)" || return 1
        same "row 21" "$(filled_row 21 132)" "$(screen_row "$k/S2.TXT" 21)" || return 1
        same "row 42" "$(filled_row 42 132)" "$(screen_row "$k/S2.TXT" 42)" || return 1
        same "cursor" "21 0 0607" "$(screen_cursor "$k/S2.TXT")" || return 1
        # 132x25 from the bottom row.
        same "mode" "mode 55 columns 132 rows 25 page 0" "$(tr -d '\r' <"$k/S3.TXT" | head -1)" || return 1
        same "row 21" "$(filled_row 23 132)" "$(screen_row "$k/S3.TXT" 21)" || return 1
        same "row 22" "    2$(printf '%127s' '')" "$(screen_row "$k/S3.TXT" 22)" || return 1
        same "row 23" "$blank" "$(screen_row "$k/S3.TXT" 23)" || return 1
        same "row 24" "$(filled_row 24 132)" "$(screen_row "$k/S3.TXT" 24)" || return 1
        same "cursor" "23 0 0607" "$(screen_cursor "$k/S3.TXT")" || return 1
        # 132x25 mid-screen, in the last three columns: the line fits there.
        same "row 10" "$(filled_row 10 132 | cut -c1-129) 2 " "$(screen_row "$k/S4.TXT" 10)" || return 1
        same "row 11" "$(filled_row 11 132)" "$(screen_row "$k/S4.TXT" 11)" || return 1
        same "row 24" "$(filled_row 24 132)" "$(screen_row "$k/S4.TXT" 24)" || return 1
        same "cursor" "11 0 0607" "$(screen_cursor "$k/S4.TXT")" || return 1
        # A graphics mode is set back once kav has shown its line in text.
        same "graphics mode" "mode 6A" "$(tr -d '\r' <"$k/S5.TXT" | head -1 | cut -d' ' -f1-2)"
    }
    check "kav: 132-column text modes (S3 54h 132x43, 55h 132x25) used unchanged: the screen kept, the line at the cursor, the bottom row untouched" kav_modes
}
group 1 kav-modes run_kav_modes

run_kav_start() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    d=$(run_dir kav-start)
    throttle; dosbox_run "$d" 2026-12-22 'set COMSPEC=C:\RETCODE.COM' 'set NO87=  abc' 'KAV > NO87.TXT' 'set NO87=' \
        'set NO87= ' 'KAV > NO87B.TXT' 'set NO87=' 'set XNO87=abc' 'KAV > NO87C.TXT' 'set XNO87=' \
        'ver set 2 0' 'KAV > V200.TXT' 'ver set 1 0' 'KAV > V100.TXT' 'ver set 5 0' &
}
checks_kav_start() {
    kav_start() {
        need_kav || return 1
        local k=$WORK/kav-start
        same "NO87=  abc" "$(text_bytes 'abc\r\n 2 \r\nabc\r\n')" "$(bytes "$k/NO87.TXT")" || return 1
        same "NO87= " "$(text_bytes ' 2 \r\n')" "$(bytes "$k/NO87B.TXT")" || return 1
        same "XNO87=abc" "$(text_bytes ' 2 \r\n')" "$(bytes "$k/NO87C.TXT")"
    }
    check "kav: a NO87= text is written at start and after the command; blanks alone, or another name ending in NO87, write nothing" kav_start
    kav_versions() {
        need_kav || return 1
        local k=$WORK/kav-start
        same "DOS 2.00" "$(text_bytes '\r\nRequires DOS 2.10 or later\r\n')" "$(bytes "$k/V200.TXT")" || return 1
        same "DOS 1.00" "" "$(bytes "$k/V100.TXT")"
    }
    check "kav: DOS 2.00 gets 'Requires DOS 2.10 or later', DOS 1.00 nothing" kav_versions
}
group 1 kav-start run_kav_start

run_kav_usage() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    # KAV /?, with and without blanks before it, after a program that
    # left ERRORLEVEL 3; then an argument that is not /?, which is ignored.
    d=$(run_dir kav-usage)
    throttle; dosbox_run "$d" 2026-12-22 'RETCODE 3' 'KAV /? > U1.TXT' 'if errorlevel 1 echo nonzero> EL1.TXT' \
        'KAV   /?> U2.TXT' 'if exist TODAY.BAT echo made> MADE.TXT' 'KAV /X > X.TXT' \
        'if errorlevel 1 echo nonzero> EL2.TXT' &
}
checks_kav_usage() {
    kav_usage() {
        need_kav || return 1
        local k=$WORK/kav-usage
        same "KAV /?, first line" "Copies the day's batch file over TODAY.BAT." "$(tr -d '\r' <"$k/U1.TXT" 2>/dev/null | head -1)" ||
            return 1
        tr -d '\r' <"$k/U1.TXT" | grep -qx 'KAV \[/?\]' || { echo "KAV /? shows no syntax line"; return 1; }
        cmp -s "$k/U1.TXT" "$k/U2.TXT" || { echo "blanks before /? change the answer"; return 1; }
        same "ERRORLEVEL 1 after KAV /?" "" "$(tr -d '\r\n' <"$k/EL1.TXT" 2>/dev/null)" || return 1
        same "TODAY.BAT after KAV /?" "" "$(tr -d '\r\n' <"$k/MADE.TXT" 2>/dev/null)" || return 1
        same "KAV /X, day line" "$(text_bytes ' 2 \r\n')" "$(head -c 5 "$k/X.TXT" | bytes /dev/stdin)" || return 1
        cmp -s "$k/TODAY.BAT" "$k/tue.bat" || { echo "KAV /X did not copy tue.bat"; return 1; }
        same "ERRORLEVEL 1 after KAV /X" "" "$(tr -d '\r\n' <"$k/EL2.TXT" 2>/dev/null)"
    }
    check "kav: KAV /? shows the usage and ends with 0 without running the command; another argument is ignored" kav_usage
}
group 1 kav-usage run_kav_usage

run_kav_child() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    d=$(run_dir kav-child)
    throttle; dosbox_run "$d" 2026-12-22 'MEMPROBE M0.TXT' 'set COMSPEC=C:\MEMPROBE.COM' 'KAV > K1.TXT' \
        'set COMSPEC=C:\NOSUCH.COM' 'KAV > K2.TXT' 'if errorlevel 5 echo ge5> EL.TXT' \
        'if errorlevel 6 echo ge6>> EL.TXT' &
}
checks_kav_child() {
    kav_memory() {
        need_kav || return 1
        local k=$WORK/kav-child m0 m1 top
        m0=$(tr -d '\r\n' <"$k/M0.TXT") m1=$(tr -d '\r\n' <"$k/MEMPROBE.TXT" 2>/dev/null)
        [ -n "$m1" ] || { echo "MEMPROBE did not run as the command interpreter"; return 1; }
        top=$(nm "$BUILD/KAV.elf" | awk '$3 == "__transient_start" { print $1 }')
        local least=$(( (0x$top + 15) / 16 )) kept=$((m0 - m1))
        # Code, data and stack, and little more: live texts, the child's
        # environment copy, memory control paragraphs.
        [ "$kept" -ge "$least" ] && [ "$kept" -le $((least + 64)) ] ||
            { echo "kav kept $kept paragraphs while the child ran (code, data and stack: $least)"; return 1; }
        local resident
        resident=$(budget resident)
        [ -n "$resident" ] && [ $((kept * 16)) -le "$resident" ] ||
            { echo "kav kept $((kept * 16)) bytes while the child ran, its budget ${resident:-?}"; return 1; }
    }
    check "kav: while the command runs it keeps only its resident part and live texts, within the budget" kav_memory

    # The return point of RunSelector's call of RunCommandLine, from the ELF.
    call_site() {
        objdump -d -Mi8086 "$BUILD/KAV.elf" | awk '/<_Z11RunSelectorv>:/ { f = 1 } f && /call.*RunCommandLine/ { getline; sub(/:.*/, ""); gsub(/ /, ""); print toupper(sprintf("%4s", $0)); exit }' |
            tr ' ' 0
    }
    error_report() {  # FILE TEXT: " 2 " CR LF, then the report of TEXT at the call site
        local line
        line=$(tr -d '\r' <"$1" | sed -n 3p)
        same "report" "$(text_bytes " 2 \r\n\r\n")" "$(head -c 7 "$1" | bytes /dev/stdin)" || return 1
        [[ "$line" =~ ^"$2 in module !KAV     at address "[0-9A-F]{4}:([0-9A-F]{4})$ ]] || { echo "report line '$line'"; return 1; }
        same "location offset" "$(call_site)" "${BASH_REMATCH[1]}"
    }
    kav_missing_interpreter() {
        need_kav || return 1
        local k=$WORK/kav-child
        error_report "$k/K2.TXT" "Illegal function call" || return 1
        same "return code" "ge5" "$(tr -d '\r' <"$k/EL.TXT" | xargs)"
    }
    check "kav: a COMSPEC that names no file gives error 5 at RunSelector's call, return code 5" kav_missing_interpreter
}
group 1 kav-child run_kav_child

# --- KAV.COM in company: what other programs leave in the machine -------------

# A resident clock-tick program (TICKTSR) that the command interpreter
# removes, one it installs, and one that a command line of the real
# interpreter loads; then 300 runs that install and remove it in turn.
TSR_LOOP=300
run_kav_company() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d lines=() i
    d=$(run_dir kav-tsr-remove)
    throttle; dosbox_run "$d" 2026-12-22 'STATE S0.TXT' 'TICKTSR I' 'TICKTSR Q Q0.TXT' 'set TICKTSR=U' \
        'set COMSPEC=C:\TICKTSR.COM' 'KAV > K.TXT' 'set COMSPEC=Z:\COMMAND.COM' 'set TICKTSR=' 'TICKTSR Q Q1.TXT' \
        'STATE S1.TXT' 'echo end> END.TXT' &
    for i in install:I shell:S; do
        d=$(run_dir "kav-tsr-${i%%:*}")
        throttle; dosbox_run "$d" 2026-12-22 'STATE S0.TXT' "set TICKTSR=${i#*:}" 'set TICKSHELL=Z:\COMMAND.COM' \
            'set COMSPEC=C:\TICKTSR.COM' 'KAV > K.TXT' 'set COMSPEC=Z:\COMMAND.COM' 'set TICKSHELL=' 'set TICKTSR=' \
            'TICKTSR Q Q1.TXT' 'STATE S1.TXT' 'TICKTSR U' 'STATE S2.TXT' 'echo end> END.TXT' &
    done
    for i in $(seq "$TSR_LOOP"); do lines+=('KAV > NUL'); done
    d=$(run_dir kav-tsr-loop)
    throttle; dosbox_run "$d" 2026-12-22 'MEMPROBE M0.TXT' 'STATE S0.TXT' 'set TICKTSR=T' 'set COMSPEC=C:\TICKTSR.COM' \
        "${lines[@]}" 'set COMSPEC=Z:\COMMAND.COM' 'set TICKTSR=' 'TICKTSR Q Q1.TXT' 'STATE S1.TXT' 'MEMPROBE M1.TXT' &
    # The timer line masked, then unmasked, before kav: redirected and on the screen.
    d=$(run_dir kav-pic)
    throttle; dosbox_run "$d" 2026-12-22 'set COMSPEC=C:\RETCODE.COM' 'PICMASK 1 P0.TXT' 'KAV > K1.TXT' 'PICMASK - P1.TXT' \
        'KAV' 'PICMASK - P2.TXT' 'PICMASK 0 P3.TXT' 'KAV > K2.TXT' 'PICMASK - P4.TXT' 'KAV' 'PICMASK - P5.TXT' &
}
checks_kav_company() {
    # STATE files A and B of DIR the same.
    state_same() {  # DIR A B
        local a=$1/$2.TXT b=$1/$3.TXT differ
        [ -s "$a" ] && [ -s "$b" ] || { echo "$(basename "$b") was not written"; return 1; }
        differ=$(diff <(tr -d '\r' <"$a") <(tr -d '\r' <"$b") | grep '^[<>]' | head -4 | xargs)
        [ -z "$differ" ] || { echo "$3 differs from $2: $differ"; return 1; }
    }
    ran_to_end() { [ -f "$1/END.TXT" ] || { echo "the batch file did not end"; return 1; }; }
    day_line() { same "output" "$(text_bytes " 2 \r\n")" "$(head -c 5 "$1/K.TXT" 2>/dev/null | bytes /dev/stdin)"; }
    tsr_remove() {
        need_kav || return 1
        local d=$WORK/kav-tsr-remove
        ran_to_end "$d" || return 1
        day_line "$d" || return 1
        [[ "$(field "$d/Q0.TXT" resident)" =~ ^[0-9A-F]{4}$ ]] || { echo "TICKTSR was not resident before kav"; return 1; }
        fields "$d/Q1.TXT" resident=none || return 1
        # Every vector, 0000:0512, Ctrl-Break and the memory chain as before
        # the resident program: kav pointed nothing back into its memory.
        state_same "$d" S0 S1
    }
    check "kav in company: a COMSPEC that removes a resident 1Ch program: 1Ch stays as the child left it, the batch file ends, the machine as before the program" tsr_remove
    tsr_installed() {  # NAME
        need_kav || return 1
        local d=$WORK/kav-tsr-$1 at ticks vector
        ran_to_end "$d" || return 1
        day_line "$d" || return 1
        at=$(field "$d/Q1.TXT" resident) ticks=$(field "$d/Q1.TXT" ticks)
        [[ "$at" =~ ^[0-9A-F]{4}$ ]] || { echo "1Ch does not point to the resident program the child installed"; return 1; }
        [ "${ticks:-0}" -ge 2 ] || { echo "the resident program counted ${ticks:-no} ticks of four"; return 1; }
        vector=$(field "$d/S1.TXT" 1C)
        same "1Ch's segment" "$at" "${vector%%:*}" || return 1
        # Every other vector as before, and no block kept but the resident
        # program's own (its owner is itself) and STATE's.
        local differ
        differ=$(diff <(tr -d '\r' <"$d/S0.TXT" | grep -v '^1C \|^mcb') <(tr -d '\r' <"$d/S1.TXT" | grep -v '^1C \|^mcb') | grep '^[<>]' | head -3 | xargs)
        [ -z "$differ" ] || { echo "other state changed: $differ"; return 1; }
        local owners
        owners=$(tr -d '\r' <"$d/S1.TXT" | awk '$1 == "mcb" { print $4 }' | sort -u | xargs)
        local before
        before=$(tr -d '\r' <"$d/S0.TXT" | awk '$1 == "mcb" { print $4 }' | sort -u | xargs)
        local o
        for o in $owners; do
            [ "$o" = 0000 ] || [ "$o" = "$at" ] || [[ " $before " == *" $o "* ]] || [ "$o" = "$(tr -d '\r' <"$d/S1.TXT" | awk '$1 == "mcb" { o = $4 } END { print o }')" ] ||
                { echo "a block of owner $o is left"; return 1; }
        done
        # Once it is removed, the machine is as before kav.
        state_same "$d" S0 S2
    }
    check "kav in company: a COMSPEC that installs a resident 1Ch program: hooked and counting after kav, no block left but its own" tsr_installed install
    shell_job() {
        tsr_installed shell || return 1
        cmp -s "$WORK/kav-tsr-shell/TODAY.BAT" "$ROOT/dist/days/tue.bat" || { echo "TODAY.BAT is not tue.bat"; return 1; }
    }
    check "kav in company: a /C command line of COMMAND.COM that loads a resident 1Ch program: hooked and counting after kav, the job done" shell_job
    tsr_loop() {
        need_kav || return 1
        local d=$WORK/kav-tsr-loop
        [ -s "$d/M1.TXT" ] || { echo "the $TSR_LOOP runs did not end"; return 1; }
        same "free memory" "$(tr -d '\r\n' <"$d/M0.TXT")" "$(tr -d '\r\n' <"$d/M1.TXT")" || return 1
        fields "$d/Q1.TXT" resident=none || return 1
        state_same "$d" S0 S1
    }
    check "kav in company: $TSR_LOOP runs whose interpreter installs and removes a resident program in turn keep the free memory, the vectors and the chain" tsr_loop
    pic_kept() {
        need_kav || return 1
        local d=$WORK/kav-pic
        fields "$d/P0.TXT" pic="$(field "$d/P0.TXT" pic)" || return 1
        (( 0x$(field "$d/P0.TXT" pic) & 1 )) || { echo "PICMASK did not mask the timer line"; return 1; }
        (( !(0x$(field "$d/P3.TXT" pic) & 1) )) || { echo "PICMASK did not unmask the timer line"; return 1; }
        same "masked, redirected" "$(field "$d/P0.TXT" pic)" "$(field "$d/P1.TXT" pic)" || return 1
        same "masked, on the screen" "$(field "$d/P0.TXT" pic)" "$(field "$d/P2.TXT" pic)" || return 1
        same "unmasked, redirected" "$(field "$d/P3.TXT" pic)" "$(field "$d/P4.TXT" pic)" || return 1
        same "unmasked, on the screen" "$(field "$d/P3.TXT" pic)" "$(field "$d/P5.TXT" pic)"
    }
    check "kav in company: the timer line masked or unmasked before kav is so after it, redirected and on the screen" pic_kept
}
group 1 kav-company run_kav_company

# The screen a redirected run finds (a graphics picture, a text screen with
# the cursor on the bottom row) is the screen it leaves, on a VGA and an EGA
# (which has no mode 13h: 0Dh there); and an EGA's text mode set without
# clearing (83h) is text.
REDIRECT_SCREENS=("svga_s3:13 24 0" "svga_s3:4 24 3" "ega:4 24 3" "ega:D 24 0")
run_kav_screens() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine lines i=0 s
    for machine in svga_s3 ega; do
        lines=('set COMSPEC=C:\RETCODE.COM')
        for s in "${REDIRECT_SCREENS[@]}"; do
            [ "${s%%:*}" = "$machine" ] || continue
            i=$((i + 1))
            lines+=("GFXFILL ${s#*:}" "SCRSUM G${i}A.TXT" "KAV > G$i.TXT" "SCRSUM G${i}B.TXT")
        done
        lines+=('FILLSCR 24 5 3' 'SCRDUMP T0.TXT' 'KAV > T.TXT' 'SCRDUMP T1.TXT')
        d=$(run_dir "kav-redirect-$machine")
        throttle; DOSBOX_MACHINE=$machine dosbox_run "$d" 2026-12-22 "${lines[@]}" &
    done
    d=$(run_dir kav-ega-text)
    throttle; DOSBOX_MACHINE=ega dosbox_run "$d" 2026-12-22 'set COMSPEC=C:\RETCODE.COM' 'FILLSCR 5 10 83' 'KAV' 'SCRDUMP E83.TXT' \
        'FILLSCR 5 10 3' 'KAV' 'SCRDUMP E03.TXT' &
}
checks_kav_screens() {
    redirect_screen() {  # MACHINE
        need_kav || return 1
        local d=$WORK/kav-redirect-$1 i=0 s
        for s in "${REDIRECT_SCREENS[@]}"; do
            i=$((i + 1))
            [ "${s%%:*}" = "$1" ] || continue
            [ -s "$d/G${i}B.TXT" ] || { echo "G${i}B.TXT was not written"; return 1; }
            same "mode ${s#*:}: mode, cursor and display memory" "$(tr -d '\r' <"$d/G${i}A.TXT" | xargs)" \
                "$(tr -d '\r' <"$d/G${i}B.TXT" | xargs)" || return 1
            same "mode ${s#*:}: output" "$(text_bytes " 2 \r\n\r\n")" "$(bytes "$d/G$i.TXT")" || return 1
        done
        [ -s "$d/T1.TXT" ] || { echo "T1.TXT was not written"; return 1; }
        cmp -s "$d/T0.TXT" "$d/T1.TXT" || { echo "text from the bottom row: $(diff "$d/T0.TXT" "$d/T1.TXT" | grep '^>' | head -2 | xargs)"; return 1; }
        # The cursor on the bottom row when the interpreter returns: one more line end.
        same "text output" "$(text_bytes " 2 \r\n\r\n")" "$(bytes "$d/T.TXT")"
    }
    check "kav in company: a redirected run leaves the screen as found (modes 13h and 04h, text from the bottom row) on a VGA" redirect_screen svga_s3
    check "kav in company: the same on an EGA (modes 04h and 0Dh, text from the bottom row)" redirect_screen ega
    ega_text() {  # MODE
        need_kav || return 1
        local f=$WORK/kav-ega-text/E$1.TXT r
        same "mode" "mode $1 columns 80 rows 25 page 0" "$(tr -d '\r' <"$f" 2>/dev/null | head -1)" || return 1
        same "row 5" "$(filled_row 5 | cut -c1-10) 2 $(filled_row 5 | cut -c1-67)" "$(screen_row "$f" 5)" || return 1
        for r in 0 4 6 24; do same "row $r" "$(filled_row $r)" "$(screen_row "$f" $r)" || return 1; done
        same "cursor" "6 0 0607" "$(screen_cursor "$f")"
    }
    check "kav in company: on an EGA in mode 83h (set without clearing) the day line at the cursor, nothing cleared" ega_text 83
    check "kav in company: on an EGA in mode 03h the same" ega_text 03
}
group 1 kav-screens run_kav_screens

# A COMSPEC that names no program: a batch file, TODAY.BAT itself, a text
# file. DOS would load each as a .COM image and run its text.
NOPROGRAMS=(X.BAT TODAY.BAT X.TXT)
run_kav_noprogram() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d lines=('echo @echo x> X.BAT' 'echo text> X.TXT' 'echo @echo old> TODAY.BAT') i=0 name
    for name in "${NOPROGRAMS[@]}"; do
        i=$((i + 1))
        lines+=("set COMSPEC=C:\\$name" "KAV > K$i.TXT" "if errorlevel 5 echo ge5> E$i.TXT" "if errorlevel 6 echo ge6>> E$i.TXT")
    done
    d=$(run_dir kav-noprogram)
    throttle; DOSBOX_TIMEOUT=60 dosbox_run "$d" 2026-12-22 "${lines[@]}" 'set COMSPEC=Z:\COMMAND.COM' 'echo end> END.TXT' &
}
checks_kav_noprogram() {
    noprogram() {  # NUMBER NAME
        need_kav || return 1
        local d=$WORK/kav-noprogram
        [ -f "$d/END.TXT" ] || { echo "the batch file did not end"; return 1; }
        same "day line" "$(text_bytes " 2 \r\n")" "$(head -c 5 "$d/K$1.TXT" 2>/dev/null | bytes /dev/stdin)" || return 1
        [[ "$(tr -d '\r' <"$d/K$1.TXT" | tail -1)" =~ ^"Illegal function call in module !KAV     at address "[0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
            { echo "no report: $(tr -d '\r' <"$d/K$1.TXT" | tail -1)"; return 1; }
        same "return code" ge5 "$(tr -d '\r' <"$d/E$1.TXT" 2>/dev/null | xargs)" || return 1
        same "TODAY.BAT" "@echo old" "$(tr -d '\r' <"$d/TODAY.BAT")"
    }
    local i=0 name
    for name in "${NOPROGRAMS[@]}"; do
        i=$((i + 1))
        check "kav in company: COMSPEC naming $name is refused: error 5 with its report, return code 5, nothing run" noprogram $i "$name"
    done
}
group 1 kav-noprogram run_kav_noprogram

# KAV.COM with BIG.COM as its command interpreter and only so much memory
# that kav runs but, with what kav keeps while the child runs, BIG.COM does
# not fit: the room is what BIG.COM needs (its file and prefix) and half
# of what kav keeps (its code, data and stack), loadfix taking the rest in
# KB. MEMPROBE there shows that BIG.COM alone would fit.
# The paragraphs from the prefix up to SYMBOL (__stack_top: what a helper
# program keeps; KAV.COM's __transient_start: what it keeps).
paragraphs_of() {  # ELF [SYMBOL]
    echo $(( (0x$(nm "$1" | awk -v s="${2:-__stack_top}" '$3 == s { print $1 }') + 15) / 16 ))
}
big_p=$(( ($(stat -c %s "$BUILD/tests/BIG.COM") + 256 + 15) / 16 ))
run_kav_big() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    kav_p=$(paragraphs_of "$BUILD/KAV.elf" __transient_start)
    base=$(tr -d '\r\n' <"$WORK/memory/M0.TXT" 2>/dev/null)
    take=$(( (${base:-0} - big_p - kav_p / 2) / 64 ))
    d=$(run_dir kav-big)
    dosbox_run "$d" 2026-12-22 "loadfix -$take" 'MEMPROBE M.TXT' \
        'set COMSPEC=C:\BIG.COM' 'KAV > K.TXT' 'if errorlevel 7 echo ge7> EL.TXT' 'if errorlevel 8 echo ge8>> EL.TXT'
}
checks_kav_big() {
    kav_no_room() {
        need_kav || return 1
        local k=$WORK/kav-big
        local m probe_p
        m=$(tr -d '\r\n' <"$k/M.TXT" 2>/dev/null)
        probe_p=$(paragraphs_of "$BUILD/tests/MEMPROBE.elf")
        # MEMPROBE's answer, with its own block and control paragraph, is what
        # kav starts with.
        [ -n "$m" ] && [ "$m" -ge $((big_p + 16)) ] && [ $((m + probe_p + 1 - kav_p)) -lt "$big_p" ] ||
            { echo "(the room does not test kav's part: free ${m:-?} + $probe_p, kav keeps $kav_p, BIG.COM needs $big_p)"; return 1; }
        error_report "$k/K.TXT" "Out of memory" || return 1
        same "return code" "ge7" "$(tr -d '\r' <"$k/EL.TXT" | xargs)"
    }
    check "kav: a command interpreter too large for the memory kav leaves gives error 7, return code 7" kav_no_room
}
group 2 kav-big run_kav_big

# KAV.COM in a memory block smaller than its segment: once with room for
# its file but not for all it needs at start, once with room for that and
# little more. At start it needs its whole image, unpacked in place, and
# above it 256 bytes for the stack DOS gave it (kav_start_paragraphs, from
# platform/dos/kav.ld). MEMPROBE, run first, tells what the
# block will be: its answer, plus its own block and that block's control
# paragraph.
run_kav_low() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    [ -f "$BUILD/KAV.elf" ] || return 0
    local base
    base=$(tr -d '\r\n' <"$WORK/memory/M0.TXT" 2>/dev/null)
    size=$(stat -c %s "$BUILD/KAV.COM")
    file_p=$(( (size + 256 + 15) / 16 ))
    image_p=$(( 0x$(nm "$BUILD/KAV.elf" | awk '$3 == "kav_start_paragraphs" { print $1 }') ))
    probe_p=$(paragraphs_of "$BUILD/tests/MEMPROBE.elf")
    for low in short:$(( (file_p + image_p) / 2 )) enough:$((image_p + 96)); do
        want=${low#*:}
        take=$(( (${base:-0} - (want - probe_p - 1)) / 64 ))
        d=$(run_dir "kav-low-${low%%:*}")
        dosbox_run "$d" 2026-12-22 "loadfix -$take" 'MEMPROBE M.TXT' 'KAV > K.TXT' 'if errorlevel 255 echo ge255> EL.TXT' \
            'if errorlevel 1 echo ge1>> EL.TXT' &
    done
    wait
}
checks_kav_low() {
    kav_low() {  # NAME: the block kav had, from MEMPROBE
        need_kav || return 1
        local d=$WORK/kav-low-$1 m
        m=$(tr -d '\r\n' <"$d/M.TXT" 2>/dev/null)
        [ -n "$m" ] || { echo "MEMPROBE did not run"; return 1; }
        echo $((m + probe_p + 1))
    }
    kav_short() {
        local block
        block=$(kav_low short) || { echo "$block"; return 1; }
        [ "$block" -ge "$file_p" ] && [ "$block" -lt "$image_p" ] ||
            { echo "the block ($block paragraphs) is not between the file ($file_p) and the image's top ($image_p)"; return 1; }
        local d=$WORK/kav-low-short
        same "output" "$(text_bytes '\r\nOut of memory\r\n')" "$(bytes "$d/K.TXT")" || return 1
        same "return code" "ge255 ge1" "$(tr -d '\r' <"$d/EL.TXT" | xargs)"
    }
    check "kav: a block that holds the file but not the stack and the transient part gives 'Out of memory' and return code 255" kav_short
    kav_enough() {
        local block
        block=$(kav_low enough) || { echo "$block"; return 1; }
        [ "$block" -ge "$image_p" ] && [ "$block" -lt 4096 ] ||
            { echo "the block ($block paragraphs) is not between the image's top ($image_p) and 64 KB"; return 1; }
        local d=$WORK/kav-low-enough
        same "output start" "$(text_bytes ' 2 \r\n')" "$(head -c 5 "$d/K.TXT" | bytes /dev/stdin)" || return 1
        [ -n "$(find "$d" -maxdepth 1 -iname today.bat)" ] || { echo "no TODAY.BAT"; return 1; }
        same "return code" "" "$(tr -d '\r\n' <"$d/EL.TXT")"
    }
    check "kav: a block shorter than 64 KB with room for the stack and the transient part runs as usual" kav_enough
}
group 2 kav-low run_kav_low

# --- the whole job with DOS's own command interpreter ---------------------------

run_job() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    # The whole job with DOSBox's COMMAND.COM: twice on one day (TODAY.BAT
    # changed in between), with the day files gone, with no COMSPEC at
    # all, with NO87, and with the equipment word saying no coprocessor.
    # The reports start with the cursor at the top (a redirected run leaves
    # it there): from the bottom row the interpreter's return would add a
    # line end.
    local job=('KAV > J1.TXT' 'if errorlevel 1 echo nonzero> EL1.TXT' 'copy TODAY.BAT FIRST.TXT' \
        'echo changed> TODAY.BAT' \
        'KAV > J2.TXT' 'copy TODAY.BAT AGAIN.TXT' 'set NO87=soft' 'KAV > J3.TXT' 'copy TODAY.BAT NO87.TXT' 'set NO87=' \
        'NOCOPROC off' 'echo changed> TODAY.BAT' 'KAV > J4.TXT' 'copy TODAY.BAT NOCOP.TXT' 'NOCOPROC on' \
        'FILLSCR 0 0' 'set COMSPEC=C:\NOSUCH.COM' 'KAV > R1.TXT' 'KAV > R2.TXT' 'if errorlevel 5 echo ge5> EL2.TXT' \
        'if errorlevel 6 echo ge6>> EL2.TXT' 'set COMSPEC=' 'KAV > R3.TXT' 'if errorlevel 5 echo ge5> EL3.TXT')
    d=$(run_dir kav-job)
    throttle; dosbox_run "$d" 2026-12-22 "${job[@]}" &
    # The same under a DOS that destroys what MS-DOS may destroy.
    d=$(run_dir kav-job-strict)
    throttle; dosbox_run "$d" 2026-12-22 STRICT "${job[@]}" &
}
checks_job() {
    job_dir=$WORK/kav-job
    kav_job_order() {
        need_kav || return 1
        local out
        out=$(tr -d '\r' <"$job_dir/J1.TXT")
        same "first line" " 2 " "$(echo "$out" | sed -n 1p)" || return 1
        echo "$out" | sed -n '2,$p' | grep -q "1 File(s) copied" || { echo "COMMAND.COM's output: $out"; return 1; }
        cmp -s "$job_dir/FIRST.TXT" "$job_dir/tue.bat" || { echo "TODAY.BAT is not tue.bat"; return 1; }
        same "return code" "" "$(tr -d '\r\n' <"$job_dir/EL1.TXT" 2>/dev/null)"
    }
    check "kav: the day line comes before COMMAND.COM's output, TODAY.BAT is the day's file, return code 0" kav_job_order
    kav_job_again() {
        need_kav || return 1
        cmp -s "$job_dir/AGAIN.TXT" "$job_dir/tue.bat" || { echo "after a second run TODAY.BAT holds: $(head -c 40 "$job_dir/AGAIN.TXT")"; return 1; }
    }
    check "kav: a second run on the same day copies the same file again" kav_job_again
    kav_job_no87() {
        need_kav || return 1
        local out
        out=$(tr -d '\r' <"$job_dir/J3.TXT")
        same "first lines" "soft| 2 " "$(echo "$out" | sed -n 1,2p | paste -sd '|')" || return 1
        same "last line" "soft" "$(echo "$out" | tail -1)" || return 1
        cmp -s "$job_dir/NO87.TXT" "$job_dir/tue.bat" || { echo "TODAY.BAT with NO87 is not tue.bat"; return 1; }
    }
    check "kav: with NO87=soft the same day line and TODAY.BAT, after the NO87 text" kav_job_no87
    kav_job_nocoprocessor() {
        need_kav || return 1
        same "day line" " 2 " "$(tr -d '\r' <"$job_dir/J4.TXT" | sed -n 1p)" || return 1
        cmp -s "$job_dir/NOCOP.TXT" "$job_dir/tue.bat" || { echo "TODAY.BAT without a coprocessor is not tue.bat"; return 1; }
    }
    check "kav: with the equipment word saying no coprocessor, the same day line and TODAY.BAT" kav_job_nocoprocessor
    kav_job_report() {
        need_kav || return 1
        error_report "$job_dir/R1.TXT" "Illegal function call" || return 1
        local r1 r2
        r1=$(bytes "$job_dir/R1.TXT") r2=$(bytes "$job_dir/R2.TXT")
        same "second run" "$r1" "$r2" || return 1
        same "whole output" "$(text_bytes ' 2 \r\n\r\n') $(tr -d '\r\n' <"$job_dir/R1.TXT" | sed -n 's/^ 2 //p' | bytes /dev/stdin) 13 10" \
            "$r1" || return 1
        same "return code" "ge5" "$(tr -d '\r' <"$job_dir/EL2.TXT" | xargs)"
    }
    check "kav: COMSPEC naming no file: exactly the report lines, no prompt, return code 5, the same location twice" kav_job_report
    kav_job_default() {
        need_kav || return 1
        error_report "$job_dir/R3.TXT" "Illegal function call" || return 1
        same "return code" "ge5" "$(tr -d '\r' <"$job_dir/EL3.TXT" | xargs)"
    }
    check "kav: no COMSPEC: \\COMMAND.COM, not on drive C:, gives error 5" kav_job_default
}
group 1 job run_job

run_kav_nodays() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    d=$(run_dir kav-nodays)
    rm -f "$d"/*.bat
    throttle; dosbox_run "$d" 2026-12-22 'KAV > N.TXT' 'if errorlevel 1 echo nonzero> EL.TXT' &
}
checks_kav_nodays() {
    kav_job_no_days() {
        need_kav || return 1
        local d=$WORK/kav-nodays
        same "day line" " 2 " "$(tr -d '\r' <"$d/N.TXT" | sed -n 1p)" || return 1
        same "return code" "" "$(tr -d '\r\n' <"$d/EL.TXT" 2>/dev/null)" || return 1
        [ -z "$(find "$d" -maxdepth 1 -iname today.bat)" ] || { echo "a TODAY.BAT appeared"; return 1; }
    }
    check "kav: with the day files missing the run ends with 0, as DOSBox's COMMAND.COM returns 0 for a failed COPY" kav_job_no_days
}
group 1 kav-nodays run_kav_nodays

run_kav_code() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    # The interpreter's own return code becomes kav's.
    d=$(run_dir kav-code)
    throttle; dosbox_run "$d" 2026-12-22 'set COMSPEC=C:\ENDWITH.COM' 'set ENDWITH=3' 'KAV > E3.TXT' \
        'if errorlevel 3 echo ge3> EL3.TXT' 'if errorlevel 4 echo ge4>> EL3.TXT' 'set ENDWITH=255' 'KAV > E255.TXT' \
        'if errorlevel 255 echo ge255> EL255.TXT' 'set ENDWITH=0' 'KAV > E0.TXT' 'if errorlevel 1 echo ge1> EL0.TXT' &
}
checks_kav_code() {
    kav_code() {
        need_kav || return 1
        local d=$WORK/kav-code n
        for n in 3 255 0; do
            same "output with code $n" "$(text_bytes ' 2 \r\n')" "$(bytes "$d/E$n.TXT")" || return 1
        done
        same "ERRORLEVEL 3" "ge3" "$(tr -d '\r' <"$d/EL3.TXT" 2>/dev/null | xargs)" || return 1
        same "ERRORLEVEL 255" "ge255" "$(tr -d '\r' <"$d/EL255.TXT" 2>/dev/null | xargs)" || return 1
        same "ERRORLEVEL 0" "" "$(tr -d '\r\n' <"$d/EL0.TXT" 2>/dev/null)"
    }
    check "kav: the interpreter's return code (3, 255) is kav's ERRORLEVEL, with the day line alone; 0 stays 0" kav_code
}
group 1 kav-code run_kav_code

# --- a DOS as strict as the real one ------------------------------------------------

run_strict_faults() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d machine date
    # Under it too: a Ctrl-C (BREAKAT, at a call in the middle of the
    # run) and a critical error on the first write (CRITAT), with the
    # machine's state before and after.
    d=$(run_dir kav-strict-faults)
    throttle; dosbox_run "$d" 2026-12-22 STRICT BREAKAT CRITAT 'STATE S0.TXT' 'BREAKAT 60' 'KAV > B1.TXT' \
        'if errorlevel 255 echo ge255> EL1.TXT' 'BREAKAT /R BR1.TXT' 'STATE S1.TXT' 'set COMSPEC=C:\RETCODE.COM' \
        'CRITAT 1 2 8000' 'KAV > C1.TXT' 'if errorlevel 24 echo ge24> EL2.TXT' 'if errorlevel 25 echo ge25>> EL2.TXT' \
        'CRITAT /R CR1.TXT' 'set COMSPEC=Z:\COMMAND.COM' 'STATE S2.TXT' &
}
checks_strict() {
    job_dir=$WORK/kav-job-strict
    check "strict DOS: the day line before COMMAND.COM's output, TODAY.BAT the day's file, return code 0" kav_job_order
    check "strict DOS: a second run on the same day copies the same file again" kav_job_again
    check "strict DOS: with NO87=soft the same day line and TODAY.BAT, after the NO87 text" kav_job_no87
    check "strict DOS: with the equipment word saying no coprocessor, the same day line and TODAY.BAT" kav_job_nocoprocessor
    check "strict DOS: COMSPEC naming no file: exactly the report lines, return code 5, the same location twice" kav_job_report
    check "strict DOS: no COMSPEC gives error 5" kav_job_default
    job_dir=$WORK/kav-job

    # STATE files A and B of DIR the same.
    states_same() {  # DIR A B
        local a=$1/$2.TXT b=$1/$3.TXT differ
        [ -s "$a" ] && [ -s "$b" ] || { echo "$3.TXT was not written"; return 1; }
        differ=$(diff <(tr -d '\r' <"$a") <(tr -d '\r' <"$b") | grep '^>' | head -3 | xargs)
        [ -z "$differ" ] || { echo "after $3 differs: $differ"; return 1; }
    }
    # The return points of RunSelector's calls, four hexadecimal digits each.
    selector_returns() {
        local a
        objdump -d -Mi8086 "$BUILD/KAV.elf" |
            awk '/<_Z11RunSelectorv>:/ { f = 1; next } f && /^$/ { exit } f && /call/ { getline; sub(/:.*/, ""); gsub(/ /, ""); print }' |
            while read -r a; do printf '%04X\n' $((0x$a)); done
    }
    # The last line of FILE is the report of TEXT, located at a call of RunSelector.
    report_at_selector() {  # FILE TEXT
        local line
        line=$(tr -d '\r' <"$1" 2>/dev/null | tail -1)
        [[ "$line" =~ ^"$2 in module !KAV     at address "[0-9A-F]{4}:([0-9A-F]{4})$ ]] || { echo "last line '$line'"; return 1; }
        selector_returns | grep -qx "${BASH_REMATCH[1]}" || { echo "location ${BASH_REMATCH[1]} is no call of RunSelector"; return 1; }
    }
    strict_faults() {
        need_kav || return 1
        local d=$WORK/kav-strict-faults
        fields "$d/BR1.TXT" fired=1 || return 1
        same "Ctrl-C return code" ge255 "$(tr -d '\r' <"$d/EL1.TXT" 2>/dev/null | xargs)" || return 1
        states_same "$d" S0 S1 || return 1
        report_at_selector "$d/C1.TXT" "Device timeout" || return 1
        same "critical error return code" ge24 "$(tr -d '\r' <"$d/EL2.TXT" 2>/dev/null | xargs)" || return 1
        fields "$d/CR1.TXT" raised=1 || return 1
        states_same "$d" S0 S2
    }
    check "strict DOS: a Ctrl-C ends with 255, a critical error with 'Device timeout' and 24, the machine as before" strict_faults
}
group 1 strict run_strict_faults

# --- a Ctrl-C at every call, a critical error at every write -------------------


# BREAKAT and CRITAT first count one run's calls and writes; then, in runs
# side by side, every one of them is taken in turn (under STRICT): the
# Ctrl-C on the screen route and redirected, the critical error on the job,
# on the job with a NO87 text and on an error report. STATE before the
# first and after each.
# The critical errors, in turn: DOS's code, the device's attribute word, the
# report's error number and text.
CRITICAL=("02 8000 24 Device timeout" "09 8000 27 Out of paper" "0A 8000 25 Device fault" "02 8080 71 Disk not ready"
    "0C 8000 57 Device I/O error" "01 8000 68 Device unavailable" "00 8000 70 Permission denied")
CRITICAL_ROUTES=("job:set COMSPEC=C:\RETCODE.COM" "no87:set COMSPEC=C:\RETCODE.COM|set NO87=abc"
    "report:set COMSPEC=C:\NOSUCH.COM")
BREAK_ROUTES=("redirected:KAV > K.TXT" "screen:KAV")
SWEEP_CHUNK=40
short() { local n=${1^^}; echo "${n:0:1}"; }  # a route's letter, for DOS's short names
run_sweeps() {
    [ "$HAVE_KAV" = 1 ] || return 0
    local d
    d=$(run_dir kav-count)
    local count=('STRICT' 'BREAKAT' 'CRITAT') r
    for r in "${BREAK_ROUTES[@]}"; do count+=('BREAKAT 0' "${r#*:}" "BREAKAT /R B$(short "${r%%:*}").TXT"); done
    for r in "${CRITICAL_ROUTES[@]}"; do
        IFS='|' read -ra set <<<"${r#*:}"
        count+=("${set[@]}" 'CRITAT 0 2 8000' 'KAV > K.TXT' "CRITAT /R C$(short "${r%%:*}").TXT" 'set NO87=' 'set COMSPEC=Z:\COMMAND.COM')
    done
    dosbox_run "$d" 2026-12-22 "${count[@]}"
    local route name total first lines n
    for r in "${BREAK_ROUTES[@]}"; do
        name=${r%%:*}
        total=$(field "$d/B$(short "$name").TXT" calls)
        for ((first = 1; first <= ${total:-0}; first += SWEEP_CHUNK)); do
            lines=('STRICT' 'BREAKAT' 'BREAKAT 0' 'STATE S0.TXT')
            for ((n = first; n < first + SWEEP_CHUNK && n <= total; ++n)); do
                lines+=("BREAKAT $n" "${r#*:}" "if errorlevel 255 echo 255> C$n.TXT" "if errorlevel 1 echo ge1> E$n.TXT"
                    "STATE S$n.TXT" "BREAKAT /R R$n.TXT")
            done
            throttle; dosbox_run "$(run_dir "break-$name-$first")" 2026-12-22 "${lines[@]}" &
        done
    done
    local c code attr number
    for r in "${CRITICAL_ROUTES[@]}"; do
        name=${r%%:*}
        total=$(field "$d/C$(short "$name").TXT" writes)
        IFS='|' read -ra set <<<"${r#*:}"
        lines=('STRICT' 'CRITAT' "${set[@]}" 'STATE S0.TXT')
        local arg tag
        for ((n = 1; n <= ${total:-0} + 1; ++n)); do
            read -r code attr number _ <<<"${CRITICAL[n % ${#CRITICAL[@]}]}"
            arg="$n $code $attr" tag=$n
            # The last run: every write from the first on fails (a printer
            # that stays off).
            [ "$n" -gt "${total:-0}" ] && arg="1 02 8000 ALL" tag=A number=24
            lines+=("CRITAT $arg" "KAV > K$tag.TXT" "if errorlevel $number echo ge> G$tag.TXT"
                "if errorlevel $((number + 1)) echo over> H$tag.TXT" "if errorlevel 1 echo ge1> O$tag.TXT"
                "STATE S$tag.TXT" "CRITAT /R R$tag.TXT")
        done
        throttle; dosbox_run "$(run_dir "critical-$name")" 2026-12-22 "${lines[@]}" &
    done
    wait
}
checks_sweeps() {
    # The Ctrl-C at each call N of a run: taken by kav's handler, the code is
    # 255. Only at the load-and-execute call itself is vector 23h the user's
    # (the child inherits it there): DOS then ends kav with 0, the machine
    # already the user's. Either way every vector, 0000:0512, the Ctrl-Break
    # setting and the memory chain are as before. Prints "CALLS KAV USER".
    break_sweep() {  # ROUTE
        need_kav || return 1
        local total n dir fired why kav=0 user=0 bad=()
        total=$(field "$WORK/kav-count/B$(short "$1").TXT" calls)
        [ "${total:-0}" -gt 50 ] || { echo "BREAKAT counted ${total:-no} calls"; return 1; }
        for ((n = 1; n <= total; ++n)); do
            dir=$WORK/break-$1-$(((n - 1) / SWEEP_CHUNK * SWEEP_CHUNK + 1))
            fired=$(field "$dir/R$n.TXT" fired) why=""
            case $fired in
                1) kav=$((kav + 1)); [ "$(tr -d '\r\n ' <"$dir/C$n.TXT" 2>/dev/null)" = 255 ] || why="code not 255" ;;
                2) user=$((user + 1))
                   [ "$(field "$dir/R$n.TXT" function)" = 4B ] || why="the user's handler, not kav's, was in place"
                   [ -n "$why" ] || [ -z "$(tr -d '\r\n' <"$dir/E$n.TXT" 2>/dev/null)" ] || why="code not 0" ;;
                *) why="no Ctrl-C issued (fired '${fired}')" ;;
            esac
            [ -n "$why" ] || why=$(states_same "$dir" S0 "S$n") || true
            [ -z "$why" ] || bad+=("at call $n (function $(field "$dir/R$n.TXT" function)): $why")
        done
        [ "$user" -le 1 ] || bad+=("the user's handler at $user calls")
        [ ${#bad[@]} -eq 0 ] || { printf '%s; ' "${bad[@]:0:3}"; echo "(${#bad[@]} of $total)"; return 1; }
        echo "$total $kav $user"
    }
    for route in redirected screen; do
        if counts=$(break_sweep "$route"); then
            read -r total kav user <<<"$counts"
            pass "kav: a Ctrl-C at each of the $total INT 21h calls above 0Ch of a run, $route ($kav taken by kav's handler: 255; $user, load-and-execute, by the user's: DOS's end), leaves every vector, 0000:0512, Ctrl-Break and the memory chain as before"
        else
            fail "kav: a Ctrl-C at each INT 21h call above 0Ch of a run, $route" "$counts"
        fi
    done

    # The critical error on each write N of a run (the CRITICAL table in turn),
    # and on every write (the last run): taken by kav's handler (no answer),
    # its report and code, or the first report's code when the error came
    # while that report was written; answered by the user's handler (the NO87
    # text is written before kav's handler is in place), kav goes on and ends
    # with 0. Every run ends, with the machine as before it.
    critical_sweep() {  # ROUTE
        need_kav || return 1
        local total day n tag dir=$WORK/critical-$1 code attr number text answer raised expect why bad=()
        total=$(field "$WORK/kav-count/C$(short "$1").TXT" writes) day=$(field "$WORK/kav-count/CJ.TXT" writes)
        [ "${total:-0}" -gt 0 ] && [ "${day:-0}" -gt 0 ] || { echo "CRITAT counted ${total:-no} writes"; return 1; }
        for ((n = 1; n <= total + 1; ++n)); do
            read -r code attr number text <<<"${CRITICAL[n % ${#CRITICAL[@]}]}"
            tag=$n
            [ "$n" -gt "$total" ] && tag=A number=24 text="Device timeout"
            answer=$(field "$dir/R$tag.TXT" answer) raised=$(field "$dir/R$tag.TXT" raised) why=""
            if [ -z "$answer" ]; then
                why="the run did not end"
            elif [ "$tag" = A ]; then
                # The day line fails where kav's handler is in place, whatever
                # the user's handler answered for a NO87 text before it.
                [ -n "$(tr -d '\r\n' <"$dir/GA.TXT" 2>/dev/null)" ] && [ -z "$(tr -d '\r\n' <"$dir/HA.TXT" 2>/dev/null)" ] ||
                    why="return code not 24"
                [ -n "$why" ] || [ "$raised" -le 3 ] || why="raised $raised times"
            elif [ "$answer" = FF ]; then
                expect=$number
                [ "$1" = report ] && [ "$n" -gt "$day" ] && expect=5
                if [ "$expect" = "$number" ]; then
                    [ -n "$(tr -d '\r\n' <"$dir/G$tag.TXT" 2>/dev/null)" ] && [ -z "$(tr -d '\r\n' <"$dir/H$tag.TXT" 2>/dev/null)" ] ||
                        why="return code not $number"
                    [ -n "$why" ] || why=$(report_at_selector "$dir/K$tag.TXT" "$text") || true
                else
                    [ -z "$(tr -d '\r\n' <"$dir/G$tag.TXT" 2>/dev/null)" ] && [ -n "$(tr -d '\r\n' <"$dir/O$tag.TXT" 2>/dev/null)" ] ||
                        why="return code not the first report's (5)"
                fi
                [ -n "$why" ] || [ "$raised" = 1 ] || why="raised $raised times"
            else
                [ "$1" = no87 ] || why="answered $answer by the user's handler"
                [ -n "$why" ] || [ -z "$(tr -d '\r\n' <"$dir/O$tag.TXT" 2>/dev/null)" ] || why="return code not 0 after the user's answer"
            fi
            [ -n "$why" ] || why=$(states_same "$dir" S0 "S$tag") || true
            [ -z "$why" ] || bad+=("at write $tag: $why")
        done
        [ ${#bad[@]} -eq 0 ] || { printf '%s; ' "${bad[@]:0:3}"; echo "(${#bad[@]} of $((total + 1)))"; return 1; }
        echo "$total"
    }
    for route in job no87 report; do
        if writes=$(critical_sweep "$route"); then
            pass "kav: a critical error at each of the $writes writes of the $route run, and at every write: its report and code (or the first report's), no loop, the machine as before"
        else
            fail "kav: a critical error at each write of the $route run" "$writes"
        fi
    done
}
group 2 sweeps run_sweeps

run_all
finish
