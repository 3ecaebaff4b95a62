#!/usr/bin/env bash
# What KAV.COM keeps while its command interpreter runs: MEMPROBE.COM, run
# directly and then as kav's COMSPEC, writes the largest block DOS could give
# it; the difference is what kav holds (code, data, stack and live texts).
# Usage: bench/dos_memory.sh [BUILD_DIR]   (default build/dos)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build/dos}")
. "$here/../tests/dos/dosbox.sh"
if missing=$(dosbox_missing); then echo "needs $missing"; exit 1; fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$build/KAV.COM" "$build/tests/MEMPROBE.COM" "$dir/"
# Run as the child ("/C ..."), MEMPROBE writes MEMPROBE.TXT.
dosbox_run "$dir" 2026-12-22 'MEMPROBE DIRECT.TXT' 'set COMSPEC=C:\MEMPROBE.COM' 'KAV > OUT.TXT' >/dev/null
direct=$(tr -dc '0-9' <"$dir/DIRECT.TXT")
under=$(tr -dc '0-9' <"$dir/MEMPROBE.TXT" 2>/dev/null || true)
echo "KAV.COM: $(stat -c %s "$build/KAV.COM") bytes"
echo "largest block, MEMPROBE run directly: $direct paragraphs"
if [ -n "$under" ]; then
  kept=$((direct - under))
  echo "largest block, MEMPROBE run by kav: $under paragraphs"
  echo "kav keeps $kept paragraphs ($((kept * 16)) bytes) while its child runs (target: at most 16384 bytes)"
fi
