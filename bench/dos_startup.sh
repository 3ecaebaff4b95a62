#!/usr/bin/env bash
# Emulated cycles of a whole run of KAV.COM, beside a do-nothing .COM in the
# same DOSBox session: DOSBox's normal core at fixed cycles, with the
# processor's time stamp counter (cputype=pentium_slow) counting emulated
# cycles. bench/CYCLES.COM reads it before and after load-and-execute.
# Each program runs ROUNDS times (default 7), in turn; the medians are shown.
#
#   bench/dos_startup.sh [BUILD_DIR [BASELINE_BUILD_DIR]]   (default build/dos)
#
# With a baseline, its KAV.COM runs in the same session too (as OLD\KAV.COM:
# cases "old", "oldown" and "oldusg"). DOS file names are 8.3: case names
# stay within 7 characters.
# Cases: "nop" (NOP.COM: loading and ending a program), "kav" (the whole
# job: the day line and COMMAND.COM's copy), "kav-own" (the same with a
# do-nothing COMSPEC: kav's own part), and "usage" (KAV /?: start-up and
# the usage only).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build/dos}")
baseline=${2:+$(realpath "$2")}
rounds=${ROUNDS:-7}
command -v dosbox >/dev/null || { echo "needs dosbox"; exit 1; }
command -v faketime >/dev/null || { echo "needs faketime"; exit 1; }
scratch=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] && echo "keeping $scratch" || trap 'rm -rf "$scratch"' EXIT
dir=$scratch/run
mkdir -p "$dir/OLD"
cp "$build/KAV.COM" "$build/bench/CYCLES.COM" "$build/bench/NOP.COM" "$here"/../demo/*.bat "$dir/"
[ -n "$baseline" ] && cp "$baseline/KAV.COM" "$dir/OLD/"
cases="nop kav kav-own usage"
[ -n "$baseline" ] && cases="$cases old oldown oldusg"
{
    printf '@echo off\r\n'
    for r in $(seq "$rounds"); do
        printf 'CYCLES C:\\nop%s.txt C:\\NOP.COM\r\n' "$r"
        printf 'CYCLES C:\\kav%s.txt C:\\KAV.COM > NUL\r\n' "$r"
        printf 'CYCLES C:\\usage%s.txt C:\\KAV.COM /? > NUL\r\n' "$r"
        [ -n "$baseline" ] && printf 'CYCLES C:\\old%s.txt C:\\OLD\\KAV.COM > NUL\r\n' "$r"
        [ -n "$baseline" ] && printf 'CYCLES C:\\oldusg%s.txt C:\\OLD\\KAV.COM /? > NUL\r\n' "$r"
        printf 'set COMSPEC=C:\\NOP.COM\r\n'
        printf 'CYCLES C:\\kav-own%s.txt C:\\KAV.COM > NUL\r\n' "$r"
        [ -n "$baseline" ] && printf 'CYCLES C:\\oldown%s.txt C:\\OLD\\KAV.COM > NUL\r\n' "$r"
        printf 'set COMSPEC=Z:\\COMMAND.COM\r\n'
    done
    printf 'exit\r\n'
} >"$dir/RUN.BAT"
cat >"$scratch/dosbox.conf" <<CONF
[sdl]
output=surface
[mixer]
nosound=true
[cpu]
core=normal
cputype=pentium_slow
cycles=fixed 20000
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 faketime '2026-12-22 12:00:00' \
    dosbox -conf "$scratch/dosbox.conf" -c "mount c \"$dir\"" -c "c:" -c "call RUN.BAT" -c "exit" \
    >"$scratch/dosbox.log" 2>&1 </dev/null || true
median() { tr -d '\r' | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
nop=$(cat "$dir"/NOP[0-9]*.TXT 2>/dev/null | median)
[ -n "$nop" ] || { echo "no result (DOSBox log: $(tail -3 "$scratch/dosbox.log"))"; exit 1; }
printf '%-10s %10s %10s   (median of %s emulated cycles)\n' case cycles "minus nop" "$rounds"
for c in $cases; do
    m=$(cat "$dir/${c^^}"[0-9]*.TXT 2>/dev/null | grep -v error | median)
    printf '%-10s %10s %10s\n' "$c" "${m:-?}" "$(( ${m:-0} - nop ))"
done
