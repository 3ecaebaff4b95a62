#!/bin/sh
# Makes KAV.COM from KAV.elf (platform/dos/kav.ld): the entry as it runs,
# then the lengths of two LZ4 blocks (a little-endian word each) and the
# blocks, the resident part and the transient part packed. The entry
# (platform/dos/startup.S) unpacks them into place.
#
#   dos-pack.sh OBJCOPY NM LZ4 KAV.elf KAV.COM
set -eu
objcopy=$1 nm=$2 lz4=$3 elf=$4 com=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$objcopy" -O binary --only-section=.entry "$elf" "$tmp/entry"
"$objcopy" -O binary --only-section=.text --only-section=.bridge --only-section=.rodata \
    --only-section=.data "$elf" "$tmp/resident"
"$objcopy" -O binary --only-section=.prelude --only-section=.transient "$elf" "$tmp/transient"
# The transient part is unpacked in one piece at its start: the file's
# layout of it must be the one it runs in.
symbol() { "$nm" "$elf" | awk -v s="$1" '$3 == s { print $1 }'; }
if [ "$(stat -c %s "$tmp/transient")" -ne $((0x$(symbol __transient_end) - 0x$(symbol __transient_start))) ]; then
    echo "dos-pack.sh: the transient part's sections do not lie in the file as they run" >&2
    exit 1
fi

# FILE.block: the one block of FILE's legacy LZ4 frame (4 bytes of magic,
# the block's length in 4 bytes, the block).
block() {
    "$lz4" -q -l -12 -f "$1" "$1.lz4"
    size=$(($(stat -c %s "$1.lz4") - 8))
    stored=$(od -An -tu4 -j4 -N4 "$1.lz4" | tr -d ' ')
    if [ "$size" -le 0 ] || [ "$size" -ne "$stored" ] || [ "$size" -gt 65535 ]; then
        echo "dos-pack.sh: $1 did not pack into one LZ4 block" >&2
        exit 1
    fi
    tail -c +9 "$1.lz4" >"$1.block"
    echo "$size"
}
word() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8)))"; }

resident=$(block "$tmp/resident")
transient=$(block "$tmp/transient")
{
    cat "$tmp/entry"
    word "$resident"
    word "$transient"
    cat "$tmp/resident.block" "$tmp/transient.block"
} >"$tmp/KAV.COM"
mv "$tmp/KAV.COM" "$com"
