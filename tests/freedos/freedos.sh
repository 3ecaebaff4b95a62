# Boots the FreeDOS diskette of ../shared/freedos headless in qemu with DOS
# commands of a test as its AUTOEXEC.BAT. Sourced by the FreeDOS tests:
#
#   . tests/freedos/freedos.sh
#   freedos_missing                  says what is missing (the image, qemu, mtools), if anything
#   freedos_boot DIR DATE LINE...    boots a copy of the image holding DIR's files
#
# freedos_boot copies the image to DIR.img, puts every file of DIR into its
# root with mtools (a directory of DIR becomes one of the image), writes the
# LINEs into AUTOEXEC.BAT after "@ECHO OFF" and boots it with the real-time
# clock at DATE (YYYY-MM-DD, 12:00:00). After the LINEs the batch file ends
# the machine through qemu's exit port (PORTEXIT.COM) with the ERRORLEVEL
# the last command left. Afterwards every file of the image's root is copied
# back into DIR, and DIR.rc holds that ERRORLEVEL, or "none" when the machine
# did not end itself (qemu's status, 124 when it was stopped after
# FREEDOS_TIMEOUT seconds, default 60, is in DIR.log).
#
# FREEDOS_KEYS=KEY sends KEY (a qemu key name, such as ret) through qemu's
# monitor twice a second for as long as the machine runs: the answer to a
# key prompt, which empties the type-ahead first.
#
# What this FreeDOS (kernel build 2040, FreeCom 0.82 pl 3) does, as measured:
# - COMSPEC is A:\COMMAND.COM; the current directory A:\.
# - FreeCom expands no %ERRORLEVEL%: the ERRORLEVEL is found with IF
#   ERRORLEVEL lines, sixteen at a time.
# - The date DOS reports goes wrong past 2079 (the RTC's 2099-12-31 gives
#   11-25-2063): take DATE /D's answer as the reference.
# - A program that stays resident keeps its open handles; FreeDOS and
#   DOSBox run out of them after some hundred such runs.

# The diskette beside the tree, in ../shared (or, for a tree one level
# further down, ../../shared); FREEDOS_DIR names another place.
if [ -z "${FREEDOS_DIR:-}" ]; then
    FREEDOS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/../shared/freedos
    [ -d "$FREEDOS_DIR" ] || FREEDOS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/../../shared/freedos
fi
FREEDOS_IMAGE=$FREEDOS_DIR/freedos-boot-1440k.img

freedos_missing() {
    [ -f "$FREEDOS_IMAGE" ] || { echo "the FreeDOS diskette ($FREEDOS_IMAGE)"; return 0; }
    local tool
    for tool in qemu-system-i386:qemu-system-x86 mcopy:mtools timeout:coreutils python3:python3; do
        command -v "${tool%%:*}" >/dev/null 2>&1 || { echo "${tool%%:*} (Debian package ${tool#*:})"; return 0; }
    done
    return 1
}

# The lines that end the machine with the ERRORLEVEL as its exit code.
freedos_exit_lines() {
    local h l n
    for h in $(seq 15 -1 0); do printf 'IF ERRORLEVEL %d GOTO _E%d\r\n' $((h * 16)) "$h"; done
    for h in $(seq 15 -1 0); do
        printf ':_E%d\r\n' "$h"
        for l in $(seq 15 -1 0); do
            n=$((h * 16 + l))
            printf 'IF ERRORLEVEL %d PORTEXIT %d\r\n' "$n" "$n"
        done
    done
}

freedos_boot() {
    local dir=$1 date=$2
    shift 2
    dir=$(cd "$dir" && pwd) || return 2
    local img=$dir.img line f
    cp "$FREEDOS_IMAGE" "$img" && chmod u+w "$img" || return 2
    {
        printf '@ECHO OFF\r\n'
        for line in "$@"; do printf '%s\r\n' "$line"; done
        freedos_exit_lines
    } >"$dir/AUTOEXEC.BAT"
    for f in "$dir"/*; do
        if [ -d "$f" ]; then mcopy -s -o -i "$img" "$f" ::/ || return 2
        else mcopy -o -i "$img" "$f" ::/ || return 2; fi
    done
    local monitor=() keys=""
    if [ -n "${FREEDOS_KEYS:-}" ]; then
        monitor=(-monitor "unix:$dir.mon,server=on,wait=off")
    fi
    timeout "${FREEDOS_TIMEOUT:-60}" qemu-system-i386 -m 4 -drive "file=$img,format=raw,if=floppy" -boot a \
        -display none -no-reboot -rtc "base=${date}T12:00:00" -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
        "${monitor[@]}" >"$dir.log" 2>&1 </dev/null &
    local qemu=$!
    if [ -n "${FREEDOS_KEYS:-}" ]; then
        python3 - "$dir.mon" "$FREEDOS_KEYS" >>"$dir.log" 2>&1 <<'PY' &
import socket, sys, time
path, key = sys.argv[1], sys.argv[2]
for _ in range(100):
    try:
        s = socket.socket(socket.AF_UNIX)
        s.connect(path)
        break
    except OSError:
        time.sleep(0.05)
else:
    sys.exit(0)
try:
    while True:
        s.sendall(("sendkey %s\n" % key).encode())
        time.sleep(0.5)
except OSError:
    pass
PY
        keys=$!
    fi
    wait "$qemu"
    local status=$?
    [ -n "$keys" ] && wait "$keys"
    echo "(qemu ended with status $status)" >>"$dir.log"
    if [ $((status % 2)) = 1 ]; then
        echo $((status >> 1)) >"$dir.rc"
    else
        echo none >"$dir.rc"
    fi
    mcopy -n -o -i "$img" '::*.*' "$dir/" 2>>"$dir.log"
    rm -f "$img" "$dir.mon"
    return 0
}
