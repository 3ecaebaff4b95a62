#!/usr/bin/env bash
# How deep KAV.COM's stack goes: a build with the stack probe
# (-DKAV_STACK_PROBE=ON: the entry paints the stack, each end adds the depth
# reached to C:\KAVSTACK.TXT) runs the DOS suites, and the deepest of all
# the runs' records is shown beside the stack's size.
#
#   bench/dos_stack.sh [PROBE_BUILD_DIR]   (default build/dos-stack, configured and built here)
#
# A depth shown with ">" reached the entry's own bytes at the stack's
# bottom, where the paint cannot go: the stack is then too small to measure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build/dos-stack}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" --preset dos -DKAV_STACK_PROBE=ON >/dev/null || exit 1
fi
cmake --build "$build" -j8 >/dev/null || { echo "the probe build failed"; exit 1; }
scratch=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] && echo "keeping $scratch" || trap 'rm -rf "$scratch"' EXIT
for suite in "$root"/tests/dos/test_*.sh; do
    name=$(basename "$suite" .sh)
    TMPDIR=$scratch KEEP=1 KAV_DOS_BUILD=$build bash "$suite" "$build" >"$scratch/$name.out" 2>&1
    echo "$name: $(tail -1 "$scratch/$name.out") (the probe build: its budgets, and the sweeps that count INT 21h calls and writes, which its record at the end adds to, do not hold)"
done
records=$(find "$scratch" -iname kavstack.txt -exec cat {} + | tr -d '\r')
runs=$(echo "$records" | grep -c .)
deepest=$(echo "$records" | tr -d '>' | sort -n | tail -1)
size=$(( 0x$(nm "$build/KAV.elf" | awk '$3 == "__stack_top" { print $1 }') - 0x100 ))
echo "KAV.COM ended $runs times; the deepest stack: ${deepest:-?} bytes of $size$(echo "$records" | grep -q '>' && echo ' (reached the entry: not measured)')"
