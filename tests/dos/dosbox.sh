# Runs DOS commands in a headless DOSBox. Sourced by the DOS tests:
#
#   . tests/dos/dosbox.sh
#   dosbox_missing                 names the missing tool (dosbox, faketime), if any
#   dosbox_run DIR DATE LINE...    runs the LINEs as a batch file in DOSBox
#
# dosbox_run mounts DIR as drive C:, makes it the current drive, writes the
# LINEs into C:\_RUN.BAT after "@echo off" (so that nothing of the batch
# file shows on the screen) and runs it with the DOS date set to DATE
# (YYYY-MM-DD, the clock at 12:00:00). Output is captured by redirecting
# inside DOS (KAV > OUT.TXT) and read from DIR afterwards. DOSBox's own
# messages go to DIR.log. The return status is DOSBox's: 0, or 124 when
# the run was stopped after DOSBOX_TIMEOUT seconds (default 120). DOSBox
# does not pass on the return code of a program.
#
# Settings, as environment variables:
#   DOSBOX_MACHINE   the [dosbox] machine (default svga_s3; cga for a CGA)
#   DOSBOX_TIMEOUT   seconds before the run is stopped
#
# What Debian's DOSBox 0.74-3 does, as measured:
# - The DOS date (21h/2Ah) is the host clock's at start, so faketime sets
#   it; years outside 1980-2099 pass through unchanged. The shell has no
#   DATE or TIME command ("Illegal command"): a program reads the date.
# - ERRORLEVEL: the shell keeps the return code of the last program that
#   ran (21h/4Ch); "IF ERRORLEVEL n" is true when it is n or more, "IF NOT
#   ERRORLEVEL n" when it is less. A command that is not found leaves it
#   as it was.
# - "ver set MAJOR MINOR" changes the version that 21h/30h reports to every
#   program run after it in the run ("ver set 2 0" gives 2.00, "ver set
#   1 0" gives 1.00); plain "ver" prints "Reported DOS version M.mm".
# - SET makes the variable's name upper case: an environment entry with a
#   lower-case name cannot be made from the shell.
# - "IF ... command > FILE" creates FILE (empty) even when the condition is
#   false: look at what a file holds, not whether it is there.
# - "loadfix -N" (without a program) takes N KB of conventional memory, and
#   66 paragraphs more, for the rest of the run. About 630 KB are free
#   at the start (40323 paragraphs for MEMPROBE.COM). A .COM program is loaded when the
#   largest free block holds its file and the 256-byte prefix: BIG.COM
#   (61440 bytes) needs about 3856 paragraphs, and load-and-execute gives
#   error 8 when there are fewer.
# - COMSPEC is Z:\COMMAND.COM; "/C copy A B" run through it copies and
#   prints "1 File(s) copied.".
# - Anything that waits for a key (pause, a program's key prompt) hangs the
#   run until the timeout: keep standard input or output redirected.
# - Nothing of the screen is visible headless: SCRDUMP.COM copies the text
#   cells and the cursor into a file.
# - The x87 is emulated without its exceptions, and FNSTENV stores only
#   the control, status and tag words (no instruction address).

dosbox_missing() {
    local tool
    for tool in dosbox faketime timeout; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$tool"; return 0; }
    done
    return 1
}

dosbox_run() {
    local dir=$1 date=$2
    shift 2
    dir=$(cd "$dir" && pwd) || return 2
    {
        printf '@echo off\r\n'
        local line
        for line in "$@"; do printf '%s\r\n' "$line"; done
        printf 'echo done> C:\\_DONE.TXT\r\nexit\r\n'
    } >"$dir/_RUN.BAT"
    local conf="$dir.conf"
    cat >"$conf" <<EOF
[sdl]
output=surface
[dosbox]
machine=${DOSBOX_MACHINE:-svga_s3}
[mixer]
nosound=true
[cpu]
cycles=max
[autoexec]
EOF
    # The batch file is started with CALL so that the -c "exit" after it
    # still runs should the batch file end without its own EXIT. Its last
    # line leaves C:\_DONE.TXT: a DOSBox that ended without running it (it
    # happens, rarely, when many start at once) is started again, twice at
    # most; a run stopped by the time limit is not.
    local attempt status
    for attempt in 1 2 3; do
        rm -f "$dir/_DONE.TXT"
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
            timeout "${DOSBOX_TIMEOUT:-120}" faketime "$date 12:00:00" \
            dosbox -conf "$conf" -c "mount c \"$dir\"" -c "c:" -c "call _RUN.BAT" -c "exit" \
            >>"$dir.log" 2>&1 </dev/null
        status=$?
        [ -f "$dir/_DONE.TXT" ] || [ "$status" -eq 124 ] && break
        echo "(DOSBox ended with status $status before the batch file did: starting it again)" >>"$dir.log"
    done
    rm -f "$dir/_DONE.TXT"
    return "$status"
}
