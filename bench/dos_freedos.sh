#!/usr/bin/env bash
# KAV.COM on the FreeDOS kernel in qemu (tests/freedos/freedos.sh): the
# median time of a whole boot that runs the job (KAV > K.TXT) and of one
# that runs nothing (the boot alone), over RUNS boots each, and what one
# run of KAV with a resident program's install or removal as its
# interpreter takes, from 100 such runs in one boot.
# Usage: bench/dos_freedos.sh [BUILD_DIR] [RUNS]   (default build/dos, 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build/dos}")
runs=${2:-5}
. "$here/../tests/freedos/freedos.sh"
if missing=$(freedos_missing); then echo "needs $missing"; exit 1; fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
boot_ms() {  # NAME LINE...: the milliseconds of one boot
    local name=$1 dir start
    shift
    dir=$scratch/$name
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$build/KAV.COM" "$build/tests/PORTEXIT.COM" "$build/tests/TICKTSR.COM" "$here"/../dist/days/*.bat "$dir/"
    start=$(date +%s%N)
    FREEDOS_TIMEOUT=300 freedos_boot "$dir" 2026-12-22 "$@"
    echo $(( ($(date +%s%N) - start) / 1000000 ))
}
empty=$(for i in $(seq "$runs"); do boot_ms empty; done | median)
job=$(for i in $(seq "$runs"); do boot_ms job 'KAV > K.TXT'; done | median)
echo "boot alone: median $empty ms; boot with the job: median $job ms ($runs boots each): the job $((job - empty)) ms"
lines=()
for i in $(seq 100); do lines+=('KAV > NUL'); done
loop=$(boot_ms loop 'SET TICKTSR=T' 'SET COMSPEC=A:\TICKTSR.COM' "${lines[@]}")
echo "100 runs with a resident program installed and removed in turn: $((loop - empty)) ms beyond the boot, $(( (loop - empty) / 100 )) ms a run"
