#!/bin/sh
# Makes KAV.COM from KAV.elf (platform/dos/kav.ld): the entry as it runs,
# then the length of an LZ4 block (a little-endian word) and the block: the
# rest of the image as the sections' load addresses lay it out, the
# resident part and right after it the transient part. The entry
# (platform/dos/startup.S) unpacks it and moves the transient part up.
#
#   dos-pack.sh OBJCOPY NM LZ4 KAV.elf KAV.COM
set -eu
objcopy=$1 nm=$2 lz4=$3 elf=$4 com=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$objcopy" -O binary --only-section=.entry "$elf" "$tmp/entry"
"$objcopy" -O binary --only-section=.text --only-section=.bridge --only-section=.rodata \
    --only-section=.data --only-section=.prelude --only-section=.transient "$elf" "$tmp/image"
# The transient part is moved up in one piece: it must follow the resident
# data and lie in the file as it runs.
symbol() { echo $((0x$("$nm" "$elf" | awk -v s="$1" '$3 == s { print $1 }'))); }
expected=$(($(symbol __transient_load) - $(symbol __resident_start) +
    $(symbol __transient_end) - $(symbol __transient_start)))
if [ "$(stat -c %s "$tmp/image")" -ne "$expected" ]; then
    echo "dos-pack.sh: the image's sections do not lie in the file as the entry expects" >&2
    exit 1
fi

# The one block of the legacy LZ4 frame (4 bytes of magic, the block's
# length in 4 bytes, the block).
"$lz4" -q -l -12 -f "$tmp/image" "$tmp/image.lz4"
size=$(($(stat -c %s "$tmp/image.lz4") - 8))
stored=$(od -An -tu4 -j4 -N4 "$tmp/image.lz4" | tr -d ' ')
if [ "$size" -le 0 ] || [ "$size" -ne "$stored" ] || [ "$size" -gt 65535 ]; then
    echo "dos-pack.sh: the image did not pack into one LZ4 block" >&2
    exit 1
fi
{
    cat "$tmp/entry"
    printf "\\$(printf %03o $((size & 255)))\\$(printf %03o $((size >> 8)))"
    tail -c +9 "$tmp/image.lz4"
} >"$tmp/KAV.COM"
chmod 755 "$tmp/KAV.COM"
mv "$tmp/KAV.COM" "$com"
