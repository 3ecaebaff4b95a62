#!/bin/sh
# Makes KAV.COM from KAV.elf (platform/dos/kav.ld): the entry as it runs,
# then the rest of the image (from the resident code to the end of the
# transient part, as it lies in memory) packed by the packer
# (cmake/dos-pack.cpp): the block's length and the block, which the entry
# (platform/dos/startup.S) unpacks in place. The packer checks that in
# place, with the block where the file puts it, unpacking gives the image.
#
#   dos-pack.sh OBJCOPY NM PACKER KAV.elf KAV.COM
set -eu
objcopy=$1 nm=$2 packer=$3 elf=$4 com=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$objcopy" -O binary --only-section=.entry "$elf" "$tmp/entry"
"$objcopy" -O binary --only-section=.text --only-section=.bridge --only-section=.rodata \
    --only-section=.data --only-section=.prelude --only-section=.transient "$elf" "$tmp/image"
symbol() { echo $((0x$("$nm" "$elf" | awk -v s="$1" '$3 == s { print $1 }'))); }
packed=$(symbol __packed) start=$(symbol __resident_start) end=$(symbol __transient_end)
if [ "$(stat -c %s "$tmp/entry")" -ne $((packed - 0x100)) ] ||
   [ "$(stat -c %s "$tmp/image")" -ne $((end - start)) ]; then
    echo "dos-pack.sh: the sections do not lie as the entry expects" >&2
    exit 1
fi
"$packer" "$tmp/image" "$tmp/packed" "$packed" "$start" >/dev/null
cat "$tmp/entry" "$tmp/packed" >"$tmp/KAV.COM"
chmod 755 "$tmp/KAV.COM"
mv "$tmp/KAV.COM" "$com"
