#!/usr/bin/env bash
# What KAV.COM keeps while its command interpreter runs: MEMPROBE.COM, run
# directly and then as kav's COMSPEC, writes the largest block DOS could give
# it; the difference is what kav holds (its resident part and live texts).
# Also the size of the file and of each part.
# Usage: bench/dos_memory.sh [BUILD_DIR]   (default build/dos)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build/dos}")
. "$here/../tests/dos/dosbox.sh"
if missing=$(dosbox_missing); then echo "needs $missing"; exit 1; fi
# DOSBox's configuration and log go beside the run's directory: both inside one
# scratch directory, removed at the end.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dir=$scratch/run
mkdir "$dir"
cp "$build/KAV.COM" "$build/tests/MEMPROBE.COM" "$dir/"
# Run as the child ("/C ..."), MEMPROBE writes MEMPROBE.TXT.
dosbox_run "$dir" 2026-12-22 'MEMPROBE DIRECT.TXT' 'set COMSPEC=C:\MEMPROBE.COM' 'KAV > OUT.TXT' >/dev/null
direct=$(tr -dc '0-9' <"$dir/DIRECT.TXT")
under=$(tr -dc '0-9' <"$dir/MEMPROBE.TXT" 2>/dev/null || true)
packed=$((0x$(nm "$build/KAV.elf" | awk '$3 == "__packed" { print $1 }') - 0x100))
block=$(od -An -tu2 -j "$packed" -N2 "$build/KAV.COM" | tr -d ' ')
echo "KAV.COM: $(stat -c %s "$build/KAV.COM") bytes: entry $packed, the rest packed in $block"
# The parts, from the sections of KAV.elf (kav.ld).
bytes() { local total=0 s v; for s in "$@"; do v=$(objdump -h "$build/KAV.elf" | awk -v n="$s" '$2 == n { print $3 }'); total=$((total + 0x${v:-0})); done; echo $total; }
top=$((0x$(nm "$build/KAV.elf" | awk '$3 == "__transient_start" { print $1 }')))
stack=$((0x$(nm "$build/KAV.elf" | awk '$3 == "__stack_top" { print $1 }') - 0x100))
echo "resident part: $top bytes: prefix 256, stack $stack (the entry's $packed bytes run from its place at start), zeroed data $(bytes .bss), code $(bytes .text .bridge), constant and initialised data $(bytes .rodata .data) (and alignment)"
echo "transient part: $(bytes .prelude .transient) bytes of code and constant data"
echo "largest block, MEMPROBE run directly: $direct paragraphs"
if [ -n "$under" ]; then
  kept=$((direct - under))
  echo "largest block, MEMPROBE run by kav: $under paragraphs"
  echo "kav keeps $kept paragraphs ($((kept * 16)) bytes) while its child runs" \
       "(budget: $(awk '$1 == "resident" { print $2 }' "$build/KAV.budget" 2>/dev/null) bytes)"
fi
