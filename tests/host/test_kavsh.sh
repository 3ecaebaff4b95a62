#!/usr/bin/env bash
# End-to-end tests of kavsh, the command interpreter of the host build.
# Usage: tests/host/test_kavsh.sh PATH/TO/kavsh (or the build directory that holds it)
# Every case runs in a fresh directory of its own; one line per case, then "N passed, M failed, K skipped".
set -u

[ $# -eq 1 ] && [ -d "$1" ] && set -- "$1/kavsh"
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PATH/TO/kavsh" >&2
  exit 2
fi
KAVSH=$(realpath "$1")
ROOT=$(mktemp -d)
cleanup() {
  local m
  for m in "$ROOT"/case*/small; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  rm -rf "$ROOT"
}
trap cleanup EXIT
# Cases that run kavsh as another user need to reach their directory.
chmod 0711 "$ROOT"

# A kavsh built without an ACL library keeps to the mode rule (kavsh(1)): on
# the machine's own build that is a missing package (the table skips); a cross
# build, for which the machine has no such library, leaves the table out by name.
ACL_LIBRARY=$(sed -n 's/^KAV_ACL_STATIC:FILEPATH=//p' "$(dirname "$KAVSH")/CMakeCache.txt" 2>/dev/null)
CROSS_TOOLCHAIN=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:FILEPATH=//p' "$(dirname "$KAVSH")/CMakeCache.txt" 2>/dev/null)

OK_LINE='        1 file(s) copied.'
# A named temporary: ".kavsh-" and six random characters.
TEMP_RE='^\.kavsh-[A-Za-z0-9]{6}$'
case_no=0
. "$(dirname "$0")/../support/cases.sh"  # bad, skip, tally

# --- helpers used inside a case (each case runs in a subshell in its own directory) ---

# k ARGS...: runs kavsh; sets RC and OUT (its standard output). Messages belong on standard
# output, so anything on standard error is a fault.
k() {
  "$KAVSH" "$@" >"$OUTF" 2>"$ERRF"
  RC=$?
  OUT=$(cat "$OUTF")
  [ -s "$ERRF" ] && bad "unexpected standard error: $(cat "$ERRF")"
  return 0
}
# expect_run RC LINE ARGS...: kavsh ARGS ends with RC and prints exactly LINE and a line end
# (an empty LINE: prints nothing).
expect_run() {
  local want_rc=$1 want_out=$2
  shift 2
  k "$@"
  [ "$RC" = "$want_rc" ] || bad "kavsh $* : exit $RC, expected $want_rc"
  if [ -z "$want_out" ]; then
    [ -s "$OUTF" ] && bad "kavsh $* : printed '$OUT', expected nothing"
  else
    printf '%s\n' "$want_out" | cmp -s - "$OUTF" ||
      bad "kavsh $* : printed '$(cat -A "$OUTF")', expected '$want_out\$'"
  fi
  return 0
}
same_bytes() { cmp -s "$1" "$2" || bad "$2 differs from $1"; }
# state FILE: everything a replacement or a write would change.
state() { stat -c '%F %i %s %Y %a %U' "$1" 2>&1; md5sum <"$1" 2>&1; }
unchanged() { # unchanged FILE SAVED_STATE
  [ "$(state "$1")" = "$2" ] || bad "$1 was changed"
}
listing() { ls -lA --time-style=+%s%N . | tail -n +2; }
no_temps() {
  local t
  t=$(find "${1:-.}" -name '.kavsh-*')
  [ -z "$t" ] || bad "stray temporary left: $t"
}
day_files() { # day_files CASE: sun.bat ... sat.bat (or SUN.BAT ...) with distinct contents
  local d
  for d in sun mon tue wed thu fri sat; do
    if [ "$1" = upper ]; then printf 'echo %s\r\n' "$d" >"${d^^}.BAT"; else printf 'echo %s\r\n' "$d" >"$d.bat"; fi
  done
}
# as_user CMD...: runs CMD as an unprivileged user (root passes every permission check).
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
# need_user: the case's files belong to root and kavsh runs as another user, so it needs root.
need_user() {
  [ "$(id -u)" -eq 0 ] || skip "needs root: kavsh must run as another user than the one owning the files"
  command -v setpriv >/dev/null || skip "setpriv missing"
  as_user "$KAVSH" >/dev/null 2>&1 || skip "kavsh cannot run as an unprivileged user here"
  chmod 0777 .
}
# expect_run_as_user RC LINE ARGS...: expect_run with kavsh started as an unprivileged user.
expect_run_as_user() {
  local want_rc=$1 want_out=$2
  shift 2
  as_user "$KAVSH" "$@" >"$OUTF" 2>"$ERRF"
  RC=$?
  [ -s "$ERRF" ] && bad "unexpected standard error: $(cat "$ERRF")"
  [ "$RC" = "$want_rc" ] || bad "kavsh $* : exit $RC, expected $want_rc"
  printf '%s\n' "$want_out" | cmp -s - "$OUTF" || bad "kavsh $* : printed '$(cat "$OUTF")', expected '$want_out'"
  return 0
}

run_case() { # run_case NAME FUNCTION
  local name=$1 fn=$2 dir log
  case_no=$((case_no + 1))
  dir="$ROOT/case$case_no"
  mkdir "$dir"
  log="$ROOT/log$case_no"
  announce "$name"
  (
    in_case=1
    cd "$dir" || exit 1
    OUTF="$ROOT/out$case_no"
    ERRF="$ROOT/err$case_no"
    "$fn"
    no_temps
    exit $((FAILS > 0))
  ) >"$log" 2>&1
  tally "$name" $? "$log"
}

# --- cases ---

# Fifty copies at once in one folder, each to a target of its own: each names
# its temporary afresh, so none collides with another's for good ("File exists").
case_concurrent_copies() {
  printf 'echo sun\r\n' >sun.bat
  local i pids=()
  for i in $(seq 50); do
    "$KAVSH" /C copy sun.bat "t$i.bat" >"out$i" 2>&1 &
    pids+=($!)
  done
  for i in $(seq 50); do
    wait "${pids[$((i - 1))]}" || bad "copy $i: exit $?, $(cat "out$i")"
    same_bytes sun.bat "t$i.bat"
  done
}

case_copy_over_existing() {
  local size
  for size in 0 1 131071 131072 131073 300001; do
    head -c "$size" /dev/urandom >src.bin
    printf 'old contents that are longer than some of the sources\r\n' >today.bat
    chmod 0640 today.bat
    local before
    before=$(state src.bin)
    expect_run 0 "$OK_LINE" /C copy src.bin today.bat
    same_bytes src.bin today.bat
    unchanged src.bin "$before"
    [ "$(stat -c %a today.bat)" = 640 ] || bad "size $size: replaced target lost its mode 640"
  done
}

case_new_target() {
  printf 'echo sun\r\n' >sun.bat
  chmod 0755 sun.bat
  local mask want
  for mask in 022 027 077; do
    rm -f Today.Bat
    want=$(printf '%o' $((0666 & ~0$mask)))
    (umask $mask && "$KAVSH" /C copy sun.bat Today.Bat >"$OUTF") || bad "umask $mask: copy failed"
    [ -f Today.Bat ] || bad "a new target does not keep the name as written"
    same_bytes sun.bat Today.Bat
    [ "$(stat -c %a Today.Bat)" = "$want" ] || bad "umask $mask: new target mode $(stat -c %a Today.Bat), expected $want"
  done
  [ "$(ls | sort | tr '\n' ' ')" = "Today.Bat sun.bat " ] || bad "unexpected files: $(ls)"
}

case_missing_source() {
  printf 'old\r\n' >today.bat
  local before
  before=$(state today.bat)
  expect_run 1 "File not found - nope.bat" /C copy nope.bat today.bat
  unchanged today.bat "$before"
  expect_run 1 "File not found - nodir/sun.bat" /C copy nodir/sun.bat today.bat
  unchanged today.bat "$before"
  expect_run 1 "File not found - today.bat/x" /C copy today.bat/x other.bat
  ln -s gone.bat dangling.bat
  expect_run 1 "File not found - dangling.bat" /C copy dangling.bat today.bat
  unchanged today.bat "$before"
  expect_run 1 "File not found - new.bat" /C copy new.bat brand-new.bat
  [ -e brand-new.bat ] && bad "a failed copy created its target"
}

case_upper_case_day_files() {
  day_files upper
  local d
  for d in sun mon tue wed thu fri sat; do
    expect_run 0 "$OK_LINE" /C copy "$d.bat" today.bat
    same_bytes "${d^^}.BAT" today.bat
    [ -e "$d.bat" ] && bad "copy created $d.bat"
  done
  [ "$(ls | wc -l)" = 8 ] || bad "unexpected files: $(ls | tr '\n' ' ')"
}

# The folded lookup of a source in a folder folds the last component only: d/sun.bat finds d/SUN.BAT.
case_folded_source_in_folder() {
  mkdir d
  printf 'echo sun in d\r\n' >d/SUN.BAT
  expect_run 0 "$OK_LINE" /C copy d/sun.bat today.bat
  same_bytes d/SUN.BAT today.bat
  [ "$(ls d)" = SUN.BAT ] || bad "d holds $(ls d | tr '\n' ' ')"
}

case_folded_target_is_replaced() {
  printf 'new\r\n' >sun.bat
  printf 'old\r\n' >TODAY.BAT
  expect_run 0 "$OK_LINE" /C copy sun.bat today.bat
  same_bytes sun.bat TODAY.BAT
  [ -e today.bat ] && bad "a second target today.bat was created next to TODAY.BAT"
  mkdir sub
  printf 'old\r\n' >sub/Today.bat
  expect_run 0 "$OK_LINE" /C copy SUN.bat sub/TODAY.BAT
  same_bytes sun.bat sub/Today.bat
  [ "$(ls sub)" = Today.bat ] || bad "sub holds $(ls sub | tr '\n' ' ')"
}

case_exact_name_wins() {
  printf 'lower\r\n' >sun.bat
  printf 'upper\r\n' >SUN.BAT
  expect_run 0 "$OK_LINE" /C copy sun.bat t1
  same_bytes sun.bat t1
  expect_run 0 "$OK_LINE" /C copy SUN.BAT t2
  same_bytes SUN.BAT t2
  # No exact match: the byte-wise smallest of the folded matches.
  expect_run 0 "$OK_LINE" /C copy Sun.Bat t3
  same_bytes SUN.BAT t3
}

case_onto_itself() {
  printf 'echo sun\r\n' >SUN.BAT
  local before
  before=$(state SUN.BAT)
  expect_run 1 "File cannot be copied onto itself - sun.bat" /C copy sun.bat SUN.BAT
  unchanged SUN.BAT "$before"
  ln SUN.BAT link.bat
  expect_run 1 "File cannot be copied onto itself - link.bat" /C copy link.bat sun.bat
  unchanged SUN.BAT "$before"
}

case_read_only_target() {
  printf 'echo sun\r\n' >sun.bat
  local mode before
  for mode in 444 400 000 555; do
    printf 'keep me\r\n' >today.bat
    chmod "$mode" today.bat
    before=$(state today.bat)
    expect_run 1 "Access denied - today.bat" /C copy sun.bat today.bat
    unchanged today.bat "$before"
    expect_run 1 "Access denied - TODAY.BAT" /C copy sun.bat TODAY.BAT
    unchanged today.bat "$before"
    chmod 644 today.bat
    rm today.bat
  done
}

case_target_is_directory() {
  printf 'echo sun\r\n' >sun.bat
  mkdir today.bat
  printf 'inside\n' >today.bat/file
  local before
  before=$(listing; ls -lA --time-style=+%s%N today.bat)
  expect_run 1 "Cannot write today.bat: Is a directory" /C copy sun.bat today.bat
  expect_run 1 "Cannot write TODAY.BAT: Is a directory" /C copy sun.bat TODAY.BAT
  [ "$(listing; ls -lA --time-style=+%s%N today.bat)" = "$before" ] || bad "the directory or its contents changed"
  no_temps today.bat
}

case_target_directory_missing() {
  printf 'echo sun\r\n' >sun.bat
  printf 'file\r\n' >plain
  expect_run 1 "Cannot write nodir/today.bat: No such file or directory" /C copy sun.bat nodir/today.bat
  expect_run 1 "Cannot write plain/today.bat: Not a directory" /C copy sun.bat plain/today.bat
  expect_run 1 "Cannot write sub/: No such file or directory" /C copy sun.bat sub/
  mkdir sub
  expect_run 1 "Cannot write sub/: Is a directory" /C copy sun.bat sub/
  expect_run 1 "Cannot write sub/..: Is a directory" /C copy sun.bat sub/..
  [ "$(ls -A | tr '\n' ' ')" = "plain sub sun.bat " ] && [ -z "$(ls -A sub)" ] || bad "files appeared: $(ls -AR | tr '\n' ' ')"
}

case_source_is_directory() {
  mkdir sun.bat
  printf 'old\r\n' >today.bat
  local before
  before=$(state today.bat)
  expect_run 1 "Cannot read sun.bat: Is a directory" /C copy sun.bat today.bat
  expect_run 1 "Cannot read SUN.BAT: Is a directory" /C copy SUN.BAT today.bat
  unchanged today.bat "$before"
}

case_target_not_regular() {
  printf 'echo sun\r\n' >sun.bat
  mkfifo today.bat
  expect_run 1 "Cannot write today.bat: Not a regular file" /C copy sun.bat today.bat
  [ -p today.bat ] || bad "the FIFO was replaced"
}

case_target_symlink_not_followed() {
  printf 'new\r\n' >sun.bat
  mkdir outside
  printf 'old\r\n' >outside/real.bat
  chmod 600 outside/real.bat
  local before link
  before=$(state outside/real.bat)
  # A link to a file elsewhere, a dangling one, one to a directory, and one found without case.
  for link in today.bat dangling.bat dir.bat LINK.BAT; do
    case $link in
      today.bat | LINK.BAT) ln -s outside/real.bat "$link" ;;
      dangling.bat) ln -s outside/missing.bat "$link" ;;
      dir.bat) ln -s outside "$link" ;;
    esac
    expect_run 0 "$OK_LINE" /C copy sun.bat "${link,,}"
    [ -f "$link" ] && [ ! -L "$link" ] || bad "$link: the link was not replaced by a regular file"
    same_bytes sun.bat "$link"
  done
  unchanged outside/real.bat "$before"
  [ "$(ls outside | tr '\n' ' ')" = "real.bat " ] || bad "files appeared outside: $(ls outside)"
  [ -e link.bat ] && bad "a second target link.bat was created next to LINK.BAT"
  # What replaces a link gets the mode of a new file, not the linked file's.
  [ "$(stat -c %a today.bat)" = "$(printf '%o' $((0666 & ~0$(umask))))" ] || bad "replaced link: mode $(stat -c %a today.bat)"
}

case_source_not_regular() {
  printf 'old\r\n' >today.bat
  local before src
  before=$(state today.bat)
  mkfifo fifo.bat
  ln -s /dev/zero zero.bat
  ln -s /dev/null null.bat
  ln -s fifo.bat fifolink.bat
  for src in fifo.bat FIFO.BAT zero.bat null.bat fifolink.bat /dev/zero /dev/tty; do
    [ "$src" = /dev/tty ] && [ ! -e /dev/tty ] && continue
    expect_run 1 "Cannot read $src: Not a regular file" /C copy "$src" today.bat
    unchanged today.bat "$before"
  done
  if command -v python3 >/dev/null; then
    python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' sock.bat
    expect_run 1 "Cannot read sock.bat: Not a regular file" /C copy sock.bat today.bat
    unchanged today.bat "$before"
  else
    echo "    note: the socket source was not tried (python3 is needed to make one)"
  fi
}

# A source that is not a regular file is refused on what stat says of it, before any open: opening
# a device can act on it, and opening a FIFO waits for a writer. strace shows the opens made.
case_source_refused_unopened() {
  command -v strace >/dev/null || skip "strace is missing (Debian package strace)"
  local src
  mkfifo fifo.bat
  ln -s /dev/zero zero.bat
  for src in fifo.bat FIFO.BAT zero.bat /dev/zero; do
    ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -f -qq -o trace -e trace=execve,open,openat \
      "$KAVSH" /C copy "$src" today.bat >"$OUTF" 2>/dev/null || true
    grep -q "^[0-9]* *execve(" trace || skip "strace cannot trace here"
    printf '%s\n' "Cannot read $src: Not a regular file" | cmp -s - "$OUTF" || bad "$src: printed '$(cat "$OUTF")'"
    grep -E '^[0-9]* *open(at)?\(.*"(/dev/zero|([^"]*/)?(fifo|zero|FIFO)\.bat)"' trace &&
      bad "$src: opened before it was refused"
    [ -e today.bat ] && bad "$src: today.bat was made"
  done
  return 0
}

# Of several names that differ from the one asked for only in case, the byte-wise smallest is
# copied, whatever order the directory lists them in (made in two orders, in two directories).
case_folded_choice_among_several() {
  local order name n=0
  for order in "sun.BAT sUN.BAT SuN.bat SUN.bat" "SUN.bat SuN.bat sUN.BAT sun.BAT"; do
    mkdir "d$((++n))" && cd "d$n" || return
    for name in $order; do printf '%s\r\n' "$name" >"$name"; done
    expect_run 0 "$OK_LINE" /C copy Sun.Bat today.bat
    same_bytes SUN.bat today.bat
    cd ..
  done
}

# The mode of the new target: the old target's (or a new file's) less the read bits the source
# does not grant to the same people; a new file's class that cannot read the source loses its
# write bit too (640 in another group, umask 002: 600, not 620). Each row: source mode, source group (ours or another),
# target mode ("new": none), umask, expected mode.
case_mode_rule() {
  local other row smode sgroup tmode mask want got
  other=$( [ "$(id -u)" -eq 0 ] && echo 65534 || id -G | tr ' ' '\n' | grep -vx "$(id -g)" | head -n 1)
  for row in "644 own 640 022 640" "600 own 644 022 600" "640 own 644 022 640" "640 other 644 022 600" \
    "644 other 664 022 664" "604 own 644 022 600" "444 own 600 022 600" "644 own 666 022 666" \
    "600 own new 022 600" "644 own new 027 640" "755 own new 022 644" "640 own new 002 660" \
    "640 other new 002 600" "664 own 777 022 777" "600 own 777 022 733"; do
    read -r smode sgroup tmode mask want <<<"$row"
    rm -f src.bat today.bat
    printf 'data\r\n' >src.bat
    if [ "$sgroup" = other ]; then
      [ -n "$other" ] || { echo "    note: rows with the source in another group were not tried (no other group)"; continue; }
      chgrp "$other" src.bat
    fi
    chmod "$smode" src.bat
    if [ "$tmode" != new ]; then printf 'old\r\n' >today.bat && chmod "$tmode" today.bat; fi
    (umask "$mask" && "$KAVSH" /C copy src.bat today.bat >"$OUTF") || bad "$row: copy failed: $(cat "$OUTF")"
    got=$(stat -c %a today.bat)
    [ "$got" = "$want" ] || bad "source $smode ($sgroup group), target $tmode, umask $mask: mode $got, expected $want"
    [ "$(stat -c %u:%g today.bat)" = "$(id -u):$(id -g)" ] || bad "$row: owner $(stat -c %u:%g today.bat)"
  done
}

case_owner_is_the_runner() {
  [ "$(id -u)" -eq 0 ] || skip "giving files to another user needs root"
  printf 'secret\r\n' >sun.bat
  chmod 0600 sun.bat
  printf 'old\r\n' >today.bat
  chown 65534:65534 today.bat
  chmod 0644 today.bat
  expect_run 0 "$OK_LINE" /C copy sun.bat today.bat
  [ "$(stat -c '%u:%g %a' today.bat)" = "0:0 600" ] || bad "new target $(stat -c '%u:%g %a' today.bat), expected 0:0 600"
  # A directory of another group that hands its group down: the source's group readers are not the new file's.
  mkdir shared
  chgrp 65534 shared
  chmod 2775 shared
  chmod 0640 sun.bat
  printf 'old\r\n' >shared/today.bat
  chmod 0644 shared/today.bat
  expect_run 0 "$OK_LINE" /C copy sun.bat shared/today.bat
  [ "$(stat -c '%u:%g %a' shared/today.bat)" = "0:65534 600" ] || bad "in a setgid directory: $(stat -c '%u:%g %a' shared/today.bat), expected 0:65534 600"
}

# Who may write the new target when its group is not the old one's: its group bits are what the
# old file gave everyone else, so write access never passes to another group. Each row: the old
# target's mode, its group (ours or another), expected mode. (Run by root, the new file's group is
# root's; otherwise the runner's primary group, with the old file in one of the runner's others.)
case_group_change() {
  local other row tmode tgroup want got
  other=$( [ "$(id -u)" -eq 0 ] && echo 65534 || id -G | tr ' ' '\n' | grep -vx "$(id -g)" | head -n 1)
  [ -n "$other" ] || skip "no second group to give the old target"
  printf 'data\r\n' >src.bat
  chmod 0644 src.bat
  for row in "664 other 644" "660 other 600" "666 other 666" "674 other 644" "606 other 666" "664 own 664" "660 own 660"; do
    read -r tmode tgroup want <<<"$row"
    rm -f today.bat
    printf 'old\r\n' >today.bat
    [ "$tgroup" = other ] && chgrp "$other" today.bat
    chmod "$tmode" today.bat
    k /C copy src.bat today.bat
    [ "$RC" = 0 ] || bad "$row: exit $RC: $OUT"
    got=$(stat -c '%a %g' today.bat)
    [ "$got" = "$want $(id -g)" ] || bad "old target $tmode ($tgroup group): new $got, expected $want $(id -g)"
  done
}

# A directory that may be written and searched but not read (0311): the first copy is made; only
# the search for a name in another case needs to read it.
case_unreadable_directory() {
  need_user
  mkdir box
  printf 'echo sun\r\n' >box/sun.bat
  chmod 0644 box/sun.bat
  [ "$(id -u)" -eq 0 ] && chown 65534:65534 box
  chmod 0311 box
  (cd box && expect_run_as_user 0 "$OK_LINE" /C copy sun.bat today.bat)
  chmod 0755 box
  same_bytes box/sun.bat box/today.bat
}

# A message that cannot be written (standard output a closed pipe, or a file at the size limit)
# leaves the exit code the copy's: 0 for a good copy, 1 for a failed one.
case_message_not_written() {
  printf 'echo sun\r\n' >sun.bat
  local rc
  rc=$( { sleep 0.2; "$KAVSH" /C copy sun.bat today.bat 2>"$ERRF"; echo $? >rc; } | :; cat rc)
  [ "$rc" = 0 ] || bad "a good copy onto a closed pipe: exit $rc"
  same_bytes sun.bat today.bat
  rc=$( { sleep 0.2; "$KAVSH" /C copy none.bat today.bat 2>"$ERRF"; echo $? >rc; } | :; cat rc)
  [ "$rc" = 1 ] || bad "a failed copy onto a closed pipe: exit $rc"
  head -c 4096 /dev/zero >log
  (ulimit -f 2 && "$KAVSH" /C copy sun.bat today2.bat >>log 2>"$ERRF"); rc=$?
  [ "$rc" = 0 ] || bad "a good copy, its message past the file size limit: exit $rc"
  same_bytes sun.bat today2.bat
  [ -s "$ERRF" ] && bad "standard error: $(cat "$ERRF")"
  return 0
}

# Interrupted copies. kavsh copies a large file; once its temporary is open it is stopped, so that
# the signal lands in the middle of the copy. The temporary is unnamed where the filesystem allows
# (nothing to see in the directory); with /proc hidden kavsh cannot link such a file in and uses a
# named one instead, which each case is run with too, where a mount namespace can be made.
# (Only the process's own /proc/PID/fd is hidden: the sanitizers read the rest.)
WITH_NAMED_TEMP=(unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=4k none /proc/$$/fd && exec "$@"' sh)
# A portable build (KAV_PORTABLE) makes named temporaries only.
PORTABLE=$(grep -qx 'KAV_PORTABLE:BOOL=ON' "$(dirname "$KAVSH")/CMakeCache.txt" 2>/dev/null && echo yes)
temp_modes() {
  if [ -n "$PORTABLE" ]; then TEMP_MODES=(named); return 0; fi
  TEMP_MODES=(unnamed)
  [ "$(id -u)" -eq 0 ] && "${WITH_NAMED_TEMP[@]}" true 2>/dev/null && TEMP_MODES+=(named)
  return 0
}
BIG_MB=256
# start_big_copy MODE [PREFIX...]: kavsh copies src.big over $BIG_TARGET (today.bat); sets PID.
# kavsh is stopped with its temporary open, which is not readable by others.
start_big_copy() {
  local mode=$1 target=${BIG_TARGET:-today.bat} i fd t dir size perm
  shift
  dir=$(realpath "$(dirname "$target")")
  [ -e src.big ] || truncate -s ${BIG_MB}M src.big
  if [ "$mode" = named ] && [ -z "$PORTABLE" ]; then set -- "${WITH_NAMED_TEMP[@]}" "$@"; fi
  "$@" "$KAVSH" /C copy src.big "$target" >"$OUTF" 2>"$ERRF" &
  PID=$!
  for i in $(seq 2000); do
    for fd in /proc/$PID/fd/*; do
      t=$(readlink "$fd" 2>/dev/null) || continue
      case $t in
        "$dir"/.kavsh-* | "$dir/#"*)
          kill -STOP "$PID"
          # 600 while bytes are still to come; once all are written (a loaded machine can be
          # that late to look) the copy gives the file its mode before it takes the name.
          read -r size perm < <(stat -L -c '%s %a' "$fd")
          [ "$perm" = 600 ] || [ "${size:-0}" -ge $((BIG_MB << 20)) ] ||
            bad "$mode: the temporary has mode $perm while it is written"
          t=$(find "$dir" -maxdepth 1 -name '.kavsh-*' -printf '%f\n')
          if [ "$mode" = named ]; then
            [[ $t =~ $TEMP_RE ]] || bad "named mode: the temporary is not .kavsh-XXXXXX in the directory: '$t'"
          else
            [ -z "$t" ] || bad "the temporary has a name while the copy runs: $t"
          fi
          return 0
          ;;
      esac
    done
    sleep 0.005
  done
  bad "$mode: kavsh never opened a temporary"
}

case_sigkill() {
  local mode before stray
  temp_modes
  for mode in "${TEMP_MODES[@]}"; do
    head -c 100000 /dev/urandom >today.bat
    before=$(state today.bat)
    start_big_copy "$mode"
    kill -KILL "$PID"
    wait "$PID"
    unchanged today.bat "$before"
    stray=$(find . -maxdepth 1 -name '.kavsh-*' -printf '%f\n')
    if [ "$mode" = unnamed ]; then
      [ "$(ls -A | tr '\n' ' ')" = "src.big today.bat " ] || bad "SIGKILL left files: $(ls -A | tr '\n' ' ')"
    else
      [ "$(echo "$stray" | wc -l)" = 1 ] && [[ $stray =~ $TEMP_RE ]] || bad "stray temporary not recognisable: '$stray'"
      rm -f ./.kavsh-*
    fi
  done
  [ "${#TEMP_MODES[@]}" = 2 ] || [ -n "$PORTABLE" ] ||
    echo "    note: the named temporary was not tried (hiding /proc needs root and a mount namespace)"
}

case_signal_removes_temporary() {
  local mode sig num before prefix
  temp_modes
  for mode in "${TEMP_MODES[@]}"; do
    for sig in TERM HUP INT QUIT; do
      head -c 100000 /dev/urandom >today.bat
      before=$(state today.bat)
      # A background job starts with SIGINT and SIGQUIT ignored, and a caller such as nohup
      # ignores SIGHUP: the signal's default is given back for kavsh.
      prefix=(env --default-signal="$sig")
      start_big_copy "$mode" "${prefix[@]}"
      kill -s "$sig" "$PID"
      kill -s CONT "$PID"
      wait "$PID"
      RC=$?
      num=$(kill -l "$sig")
      [ "$RC" = $((128 + num)) ] || bad "$mode, SIG$sig: exit $RC, expected death by the signal ($((128 + num)))"
      unchanged today.bat "$before"
      no_temps
      [ -s "$OUTF" ] && bad "$mode, SIG$sig: printed $(cat "$OUTF")"
    done
  done
}

# The target's directory renamed and its path made a link to elsewhere in the middle of the copy:
# the copy still lands in the directory it began in.
case_directory_swapped_in_mid_copy() {
  local mode before
  temp_modes
  for mode in "${TEMP_MODES[@]}"; do
    rm -rf job job.moved outside
    mkdir job outside
    printf 'old\r\n' >job/today.bat
    printf 'victim\r\n' >outside/today.bat
    before=$(state outside/today.bat)
    BIG_TARGET=job/today.bat start_big_copy "$mode"
    mv job job.moved
    ln -s outside job
    kill -s CONT "$PID"
    wait "$PID"
    RC=$?
    [ "$RC" = 0 ] || bad "$mode: exit $RC: $(cat "$OUTF")"
    unchanged outside/today.bat "$before"
    [ "$(ls -A outside)" = today.bat ] || bad "$mode: files appeared in the other directory: $(ls -A outside | tr '\n' ' ')"
    cmp -s src.big job.moved/today.bat || bad "$mode: the copy did not land in the directory it began in"
    no_temps job.moved
  done
}

case_ignored_signal_stays_ignored() {
  printf 'old\r\n' >today.bat
  trap '' HUP
  temp_modes
  start_big_copy "${TEMP_MODES[0]}"
  kill -s HUP "$PID"
  kill -s CONT "$PID"
  wait "$PID"
  RC=$?
  [ "$RC" = 0 ] || bad "copy after the ignored SIGHUP: exit $RC"
  cmp -s src.big today.bat || bad "today.bat is not the source's data"
}

# The data reaches the disk before the file takes the target's name (a power loss must never leave
# an empty today.bat): strace shows the temporary synced after its last write and before the link or
# rename that names it, for a target that exists and for a new one.
case_data_synced_before_rename() {
  command -v strace >/dev/null || skip "strace is missing (Debian package strace)"
  printf 'echo sun\r\n' >sun.bat
  local target fd
  for target in today.bat new.bat; do
    [ "$target" = today.bat ] && printf 'old\r\n' >today.bat
    ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -o trace -e trace=openat,write,fdatasync,fsync,linkat,renameat,renameat2 \
      "$KAVSH" /C copy sun.bat "$target" >"$OUTF" 2>"$ERRF" || skip "strace cannot trace here"
    same_bytes sun.bat "$target"
    fd=$(sed -n 's/^openat(.*\(O_TMPFILE\|"\.kavsh-[A-Za-z0-9]\{6\}", O_WRONLY|O_CREAT|O_EXCL\).* = \([0-9][0-9]*\)$/\2/p' trace | head -n 1)
    [ -n "$fd" ] || { bad "$target: no temporary in the trace"; continue; }
    awk -v fd="$fd" -v target="\"$target\"" '
      index($0, "write(" fd ", ") == 1 { written = NR; synced = 0 }
      $0 ~ "^f(data)?sync\\(" fd "\\) += 0$" && written { synced = NR }
      /^(linkat|renameat2?)\(/ && index($0, target) { named = NR; exit }
      END { exit !(written && synced > written && named > synced) }' trace ||
      bad "$target: the data was not synced between its last write and the naming: $(grep -v '^write(1,' trace | tail -n 5 | tr '\n' ' ')"
  done
}

# A filesystem that refuses unnamed files, played by strace failing that one call. Each row: the
# error, then "named" (the copy goes on through a named temporary) or kavsh's message.
case_unnamed_file_refused() {
  command -v strace >/dev/null || skip "strace is missing (Debian package strace)"
  printf 'echo sun\r\n' >sun.bat
  printf 'old\r\n' >today.bat  # as in every row, so that the calls come in the same order
  ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -o trace -e trace=openat "$KAVSH" /C copy sun.bat today.bat >/dev/null 2>&1 || skip "strace cannot trace here"
  # A portable build never asks for an unnamed file: it copies through a named temporary.
  if [ -n "$PORTABLE" ]; then
    grep -q O_TMPFILE trace && bad "a portable build asked for an unnamed file"
    grep -q '"\.kavsh-[A-Za-z0-9]\{6\}", O_WRONLY|O_CREAT|O_EXCL' trace || bad "a portable build made no named temporary"
    same_bytes sun.bat today.bat
    return
  fi
  local n row err want before
  n=$(grep -n O_TMPFILE trace | head -n 1 | cut -d: -f1)
  [ -n "$n" ] || { bad "kavsh made no unnamed file"; return; }
  for row in "EOPNOTSUPP|named" "EISDIR|named" "EINVAL|named" \
    "EACCES|Cannot write today.bat: Permission denied" "ENOSPC|Cannot write today.bat: No space left on device"; do
    IFS='|' read -r err want <<<"$row"
    printf 'old %s\r\n' "$err" >today.bat
    before=$(state today.bat)
    ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -o trace -e trace=openat,linkat,renameat -e inject=openat:error="$err":when="$n" \
      "$KAVSH" /C copy sun.bat today.bat >"$OUTF" 2>"$ERRF"
    RC=$?
    grep -q "O_TMPFILE.*(INJECTED)" trace || bad "$err: the unnamed file was not the call that failed"
    if [ "$want" = named ]; then
      [ "$RC" = 0 ] && printf '%s\n' "$OK_LINE" | cmp -s - "$OUTF" || bad "$err: exit $RC, printed '$(cat "$OUTF")'"
      same_bytes sun.bat today.bat
      grep -q '"\.kavsh-[A-Za-z0-9]\{6\}", O_WRONLY|O_CREAT|O_EXCL' trace || bad "$err: no named temporary was made"
    else
      [ "$RC" = 1 ] && printf '%s\n' "$want" | cmp -s - "$OUTF" || bad "$err: exit $RC, printed '$(cat "$OUTF")', expected '$want'"
      unchanged today.bat "$before"
      grep -q 'kavsh-' trace && bad "$err: a named temporary was tried"
    fi
  done
}

case_file_size_limit() {
  head -c 200000 /dev/urandom >sun.bat
  printf 'old\r\n' >today.bat
  local before
  before=$(state today.bat)
  (
    ulimit -f 64
    "$KAVSH" /C copy sun.bat today.bat >"$OUTF" 2>"$ERRF"
  )
  RC=$?
  [ "$RC" = 1 ] || bad "exit $RC, expected 1"
  [ "$(cat "$OUTF")" = "Cannot write today.bat: File too large" ] || bad "printed '$(cat "$OUTF")'"
  unchanged today.bat "$before"
}

case_disk_full() {
  [ "$(id -u)" -eq 0 ] || skip "mounting a small tmpfs needs root"
  mkdir small
  mount -t tmpfs -o size=64k tmpfs small 2>/dev/null || skip "cannot mount a tmpfs here"
  head -c 1000000 /dev/urandom >sun.bat
  printf 'old\r\n' >small/today.bat
  local before
  before=$(state small/today.bat)
  expect_run 1 "Cannot write small/today.bat: No space left on device" /C copy sun.bat small/today.bat
  unchanged small/today.bat "$before"
  no_temps small
  [ "$(df --output=used small | tail -n 1 | tr -d ' ')" -le 8 ] || bad "space still taken: $(df small | tail -n 1)"
  umount small
}

case_unreadable_source() {
  need_user
  printf 'secret\r\n' >sun.bat
  chmod 0600 sun.bat
  printf 'old\r\n' >today.bat
  chmod 0666 today.bat
  local before
  before=$(state today.bat)
  expect_run_as_user 1 "Cannot read sun.bat: Permission denied" /C copy sun.bat today.bat
  unchanged today.bat "$before"
}

case_read_only_directory() {
  need_user
  printf 'echo sun\r\n' >sun.bat
  mkdir ro
  printf 'old\r\n' >ro/today.bat
  chmod 0666 ro/today.bat
  chmod 0755 ro
  local before
  before=$(state ro/today.bat)
  expect_run_as_user 1 "Cannot write ro/today.bat: Permission denied" /C copy sun.bat ro/today.bat
  unchanged ro/today.bat "$before"
  expect_run_as_user 1 "Cannot write ro/new.bat: Permission denied" /C copy sun.bat ro/new.bat
  [ -e ro/new.bat ] && bad "ro/new.bat was created"
  no_temps ro
}

case_target_not_writable_by_user() {
  need_user
  printf 'echo sun\r\n' >sun.bat
  chmod 0644 sun.bat
  printf 'old\r\n' >today.bat
  chmod 0644 today.bat
  local before
  before=$(state today.bat)
  # The directory would allow the rename; the file itself is not the user's to change.
  expect_run_as_user 1 "Access denied - today.bat" /C copy sun.bat today.bat
  unchanged today.bat "$before"
}

case_bad_command() {
  day_files lower
  local before line
  before=$(listing)
  for line in "dir" "copyx sun.bat today.bat" "del sun.bat" "echo hi > x" "cop sun.bat today.bat" \
    "xcopy sun.bat today.bat" "copy.exe sun.bat today.bat" "/C copy sun.bat today.bat"; do
    expect_run 1 "Bad command or file name" /C "$line"
  done
  [ "$(listing)" = "$before" ] || bad "the directory changed"
}

case_no_arguments() {
  expect_run 0 "" 
  [ -z "$(ls -A)" ] || bad "files appeared: $(ls -A)"
}

case_empty_line() {
  expect_run 0 "" /C
  expect_run 0 "" /c
  expect_run 0 "" /C ""
  expect_run 0 "" /C "   "
  expect_run 0 "" /C $'\t \t'
  expect_run 0 "" /C "" "" ""
  [ -z "$(ls -A)" ] || bad "files appeared: $(ls -A)"
}

case_command_word_any_case() {
  printf 'echo sun\r\n' >sun.bat
  local word
  for word in COPY copy Copy cOpY; do
    rm -f today.bat
    expect_run 0 "$OK_LINE" /C "$word sun.bat today.bat"
    same_bytes sun.bat today.bat
  done
}

case_line_forms() {
  printf 'echo sun\r\n' >sun.bat
  local -a forms
  local i
  # Each form is one argument vector, fields separated by "|".
  forms=("/C|copy sun.bat today.bat" "/C|copy|sun.bat|today.bat" "/c|copy sun.bat today.bat"
    $'/C|\tcopy\tsun.bat \t today.bat\t' "/Ccopy|sun.bat|today.bat" "/ccopy sun.bat today.bat"
    "/C|  copy   sun.bat|  today.bat  ")
  for i in "${!forms[@]}"; do
    rm -f today.bat
    IFS='|' read -r -a argv <<<"${forms[$i]}"
    expect_run 0 "$OK_LINE" "${argv[@]}"
    same_bytes sun.bat today.bat
  done
}

case_parameter_count() {
  day_files lower
  printf 'old\r\n' >today.bat
  local before
  before=$(state today.bat)
  expect_run 1 "Required parameter missing" /C copy
  expect_run 1 "Required parameter missing" /C COPY sun.bat
  expect_run 1 "Too many parameters - c" /C copy sun.bat today.bat c
  expect_run 1 "Too many parameters - >" /C copy sun.bat today.bat ">" c
  expect_run 1 "Too many parameters - mon.bat" /C copy sun.bat today.bat mon.bat tue.bat
  unchanged today.bat "$before"
  [ -e c ] && bad "redirection created c"
  [ -e ">" ] && bad "a file named > was created"
}

case_no_shell_interpretation() {
  day_files lower
  printf 'old\r\n' >today.bat
  local before
  before=$(state today.bat)
  expect_run 1 'File not found - *.bat' /C 'copy *.bat today.bat'
  expect_run 1 'File not found - s?n.bat' /C 'copy s?n.bat today.bat'
  SRC=sun.bat expect_run 1 'File not found - $SRC' /C 'copy $SRC today.bat'
  expect_run 1 'File not found - ~/sun.bat' /C 'copy ~/sun.bat today.bat'
  expect_run 1 'File not found - "sun.bat"' /C 'copy "sun.bat" today.bat'
  expect_run 1 'Too many parameters - pwned)' /C 'copy sun.bat $(touch pwned)'
  expect_run 1 'Too many parameters - pwned' /C 'copy sun.bat today.bat;touch pwned'
  expect_run 1 'Too many parameters - <' /C 'copy sun.bat today.bat < mon.bat'
  expect_run 1 'Too many parameters - |' /C 'copy sun.bat today.bat | touch pwned'
  unchanged today.bat "$before"
  [ -e pwned ] && bad "a command other than copy was run"
  # The names are words of the line, never options: a name that starts with "-" is a file.
  printf 'dash\r\n' >-n
  expect_run 0 "$OK_LINE" /C 'copy -n today.bat'
  same_bytes ./-n today.bat
}

case_without_switch() {
  local args
  printf 'echo sun\r\n' >sun.bat
  for args in "copy sun.bat today.bat" "/K copy sun.bat today.bat"; do
    # shellcheck disable=SC2086
    "$KAVSH" $args >"$OUTF" 2>"$ERRF"; RC=$?
    [ "$RC" = 1 ] || bad "kavsh $args: exit $RC, expected 1"
    [ -s "$OUTF" ] && bad "kavsh $args: the usage on standard output"
    [ "$(head -n 1 "$ERRF")" = "Usage: kavsh /C command line" ] || bad "kavsh $args: standard error [$(cat "$ERRF")]"
  done
  [ -e today.bat ] && bad "copied without /C"
  return 0
}


# Access lists (ACLs): the new today.bat is readable and writable by no one who could not read the
# day file (first copy) or write the old today.bat (later copies), and readable by no one who could
# not read the day file. Each row sets up mon.bat (and today.bat, and the directory's default ACL)
# with setfacl, copies as root, then reads the new file back with getfacl and tries each identity
# (uid:gid, no other groups) on it: everyone who can read today.bat could read mon.bat, everyone
# who can write it could write the old one (a first copy: could read mon.bat). The ids have no
# account: setpriv takes numbers. Columns: the row's name | mon.bat's mode | its ACL | today.bat's
# mode (- for none; MODE:GROUP for another group than root's) | its ACL | the directory's default ACL | the getfacl lines expected.
ACL_IDS="2000:2003 2002:0 2004:2001 2005:2005 0:0"
acl_try() { # acl_try UID:GID r|w FILE: the identity opens FILE for reading or for writing
  if [ "$2" = r ]; then setpriv --reuid="${1%:*}" --regid="${1#*:}" --clear-groups sh -c 'exec 3<"$1"' sh "$3" 2>/dev/null
  else setpriv --reuid="${1%:*}" --regid="${1#*:}" --clear-groups sh -c 'exec 3>>"$1"' sh "$3" 2>/dev/null; fi
}
case_acl_table() {
  [[ "$ACL_LIBRARY" != *NOTFOUND ]] || skip "kavsh built without an ACL library (Debian package libacl1-dev)"
  [ "$(id -u)" -eq 0 ] || skip "needs root: the files' owner and the identities tried differ"
  command -v setfacl >/dev/null && command -v getfacl >/dev/null || skip "setfacl and getfacl missing (Debian package acl)"
  command -v setpriv >/dev/null || skip "setpriv missing"
  : >probe && setfacl -m u:2000:r probe 2>/dev/null || skip "this file system keeps no ACLs"
  rm -f probe
  local name smode sacl tmode tacl dacl want id got could can
  while IFS='|' read -r name smode sacl tmode tacl dacl want; do
    [ -n "$name" ] || continue
    rm -rf d && mkdir d && chmod 0755 d
    printf 'echo mon\r\n' >d/mon.bat && chmod "$smode" d/mon.bat
    [ -z "$sacl" ] || setfacl -m "$sacl" d/mon.bat
    if [ "$tmode" != - ]; then
      printf 'old\r\n' >d/today.bat && chmod "${tmode%:*}" d/today.bat
      [ "${tmode#*:}" = "$tmode" ] || chgrp "${tmode#*:}" d/today.bat
      [ -z "$tacl" ] || setfacl -m "$tacl" d/today.bat
      cp -p d/today.bat old.bat && { [ -z "$tacl" ] || setfacl -m "$tacl" old.bat; }
      mv old.bat d/old.bat
    fi
    [ -z "$dacl" ] || setfacl -d -m "$dacl" d
    (cd d && umask 022 && "$KAVSH" /C copy mon.bat today.bat >"$OUTF" 2>"$ERRF") || bad "$name: the copy failed: $(cat "$OUTF" "$ERRF")"
    cmp -s d/mon.bat d/today.bat || bad "$name: today.bat is not mon.bat"
    got=$(getfacl -cpn d/today.bat 2>/dev/null | sed '/^$/d; s/[[:space:]]*#effective:.*//' | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$want" ] || bad "$name: getfacl reads [$got], expected [$want]"
    for id in $ACL_IDS; do
      [ "$id" = 0:0 ] && continue  # root passes every check
      if acl_try "$id" r d/today.bat && ! acl_try "$id" r d/mon.bat; then bad "$name: $id reads today.bat but could not read mon.bat"; fi
      if acl_try "$id" w d/today.bat; then
        if [ "$tmode" = - ]; then acl_try "$id" r d/mon.bat || bad "$name: $id writes the new today.bat but could not read mon.bat"
        else acl_try "$id" w d/old.bat || bad "$name: $id writes today.bat but could not write the old one"; fi
      fi
    done
  done <<'ROWS'
old today.bat with a named user and a mask wider than the group|0644||0640|u:2000:rw-,g::r--,m::rw-||user::rw- user:2000:rw- group::r-- mask::rw- other::---
old today.bat whose mask withholds write from its named user|0644||0640|u:2000:rw-,g::r--,m::r--||user::rw- user:2000:r-- group::r-- mask::r-- other::---
old today.bat of another group with a named entry for the runner's: the new group takes that entry|0644||0640:2001|g:0:rw-,g::r--,m::rw-||user::rw- group::rw- other::---
mon.bat with group::--- and a mask, no old today.bat|0640|u:2000:r--,g::---,m::r--|-|||user::rw- group::--- other::---
mon.bat readable by a named user only, an old today.bat open to all|0600|u:2000:r--,m::r--|0666|||user::rw- group::-w- other::-w-
a directory default ACL naming a user who cannot read mon.bat|0600||-||u:2000:rw|user::rw- user:2000:--- group::--- mask::--- other::---
a directory default ACL naming a user who can read mon.bat|0644||-||u:2000:rw|user::rw- user:2000:rw- group::r-- mask::rw- other::r--
ROWS
}

# Every signal whose default ends a process, beyond the four above, in the middle of a copy:
# the temporary removed, the target intact, kavsh ended by the signal (128 + its number).
ending_signals() { # the names of every signal whose default action ends the process
  local n name
  for n in $(seq 1 64); do
    name=$(kill -l "$n" 2>/dev/null) || continue
    case $name in CHLD | CONT | URG | WINCH | TSTP | TTIN | TTOU | STOP | KILL | PIPE | XFSZ) continue ;; esac
    echo "$name"
  done
}
case_every_ending_signal_removes_temporary() {
  local mode sig num before
  ulimit -c 0
  temp_modes
  for mode in "${TEMP_MODES[@]}"; do
    for sig in $(ending_signals); do
      case $sig in HUP | INT | QUIT | TERM) continue ;; esac  # the case above
      head -c 1000 /dev/urandom >today.bat
      before=$(state today.bat)
      start_big_copy "$mode" env --default-signal="$sig"
      kill -s "$sig" "$PID"
      kill -s CONT "$PID"
      wait "$PID"
      RC=$?
      num=$(kill -l "$sig")
      [ "$RC" = $((128 + num)) ] || bad "$mode, SIG$sig: exit $RC, expected death by the signal ($((128 + num)))"
      unchanged today.bat "$before"
      no_temps
    done
  done
}

# A FAT file system through FUSE (fusefat), which keeps no modes (setting one fails with ENOSYS;
# through the kernel's vfat, with EPERM):
# the first copy and later ones are made with what the mount gives, a real failure to write (the
# image full) still fails and leaves the target whole.
case_fat_image() {
  local before mnt=$PWD/fat
  command -v fusefat >/dev/null && command -v mformat >/dev/null || skip "fusefat and mformat missing (Debian packages fusefat, mtools)"
  [ -e /dev/fuse ] || skip "no /dev/fuse here"
  mformat -C -f 1440 -i fat.img :: 2>/dev/null || skip "mformat cannot make an image"
  mkdir fat
  # Through FUSE, else the kernel's own vfat where root can mount one.
  fusefat -o rw+ fat.img fat >/dev/null 2>&1 || mount -t vfat -o loop fat.img fat 2>/dev/null ||
    skip "neither fusefat nor the kernel's vfat can mount here"
  printf 'echo mon\r\n' >fat/mon.bat
  printf 'echo tue\r\n' >fat/tue.bat
  (cd fat && "$KAVSH" /C copy mon.bat today.bat >"$OUTF" 2>"$ERRF"); RC=$?
  [ "$RC" = 0 ] && [ "$(cat "$OUTF")" = "$OK_LINE" ] || bad "first copy on FAT: exit $RC, $(cat "$OUTF" "$ERRF")"
  cmp -s fat/mon.bat fat/today.bat || bad "first copy on FAT: today.bat is not mon.bat"
  (cd fat && "$KAVSH" /C copy tue.bat today.bat >"$OUTF" 2>"$ERRF"); RC=$?
  [ "$RC" = 0 ] || bad "a later copy on FAT: exit $RC, $(cat "$OUTF" "$ERRF")"
  cmp -s fat/tue.bat fat/today.bat || bad "a later copy on FAT: today.bat is not tue.bat"
  head -c 1000000 /dev/urandom >fat/big.bat
  before=$(md5sum <fat/today.bat)
  (cd fat && "$KAVSH" /C copy big.bat today.bat >"$OUTF" 2>"$ERRF"); RC=$?
  [ "$RC" = 1 ] && grep -q '^Cannot write today.bat: ' "$OUTF" || bad "the image full: exit $RC, $(cat "$OUTF")"
  [ "$(md5sum <fat/today.bat)" = "$before" ] || bad "the image full: today.bat was changed"
  no_temps fat
  fusermount -u fat 2>/dev/null || umount fat
}

# --help and --version as GNU programs give them: standard output, status 0.
case_help_and_version() {
  k --help
  [ "$RC" = 0 ] || bad "--help: exit $RC"
  [ "$(head -n 1 "$OUTF")" = "Usage: kavsh /C command line" ] || bad "--help: first line [$(head -n 1 "$OUTF")]"
  k --version
  [ "$RC" = 0 ] || bad "--version: exit $RC"
  grep -qxE 'kavsh [0-9]+\.[0-9]+\.[0-9]+' "$OUTF" || bad "--version: [$(cat "$OUTF")]"
  [ "$(wc -l <"$OUTF")" = 1 ] || bad "--version is not one line"
}

# --help counts only as the one argument.
case_help_is_alone() {
  printf 'echo sun\r\n' >sun.bat
  "$KAVSH" --help copy sun.bat today.bat >"$OUTF" 2>"$ERRF"; RC=$?
  [ "$RC" = 1 ] || bad "--help with more arguments: exit $RC, expected the usage error"
  [ -e today.bat ] && bad "--help with more arguments copied"
  return 0
}

run_case "copy over an existing target: bytes equal, mode kept" case_copy_over_existing
run_case "new target: name as written, mode 0666 masked by the umask" case_new_target
run_case "missing source: message, target untouched, exit 1" case_missing_source
run_case "upper-case day files found from lower-case names" case_upper_case_day_files
run_case "target matched without case is the one replaced" case_folded_target_is_replaced
run_case "a source in a folder found case-folded: d/sun.bat is d/SUN.BAT" case_folded_source_in_folder
run_case "an exact name wins over one that differs in case" case_exact_name_wins
run_case "a file is not copied onto itself" case_onto_itself
run_case "read-only target: refused, untouched" case_read_only_target
run_case "target is a directory: message, nothing changed" case_target_is_directory
run_case "target directory missing or not a directory: message, nothing made" case_target_directory_missing
run_case "source is a directory: message, target untouched" case_source_is_directory
run_case "target that is not a regular file is refused" case_target_not_regular
run_case "target symlink, dangling or not: replaced by a file, the linked file untouched" case_target_symlink_not_followed
run_case "source FIFO, device, socket: refused at once" case_source_not_regular
run_case "source FIFO or device: refused before any open" case_source_refused_unopened
run_case "several case-folded names: the byte-wise smallest is copied" case_folded_choice_among_several
run_case "mode of the new target: never readable by more than the source" case_mode_rule
run_case "the new target belongs to the user running kavsh" case_owner_is_the_runner
run_case "a new group gets no more than the old file gave everyone else" case_group_change
run_case "a directory writable but not readable (0311): the first copy is made" case_unreadable_directory
run_case "a message that cannot be written leaves the exit code the copy's" case_message_not_written
run_case "SIGKILL while writing: target intact, no file left" case_sigkill
run_case "SIGTERM/HUP/INT/QUIT while writing: no temporary, target intact" case_signal_removes_temporary
run_case "the directory moved and its path linked elsewhere mid-copy: the copy stays" case_directory_swapped_in_mid_copy
run_case "a signal ignored at start stays ignored" case_ignored_signal_stays_ignored
run_case "the data synced before the target takes its name" case_data_synced_before_rename
run_case "a filesystem refusing unnamed files: a named temporary, or the error (a portable build: always a named one)" case_unnamed_file_refused
run_case "file size limit while writing: message, temporary removed" case_file_size_limit
run_case "disk full: message, temporary removed, target untouched" case_disk_full
run_case "unreadable source: message, target untouched" case_unreadable_source
run_case "read-only target directory: message, target untouched" case_read_only_directory
run_case "target not writable by the user: access denied" case_target_not_writable_by_user
run_case "bad command" case_bad_command
run_case "no arguments: exit 0, nothing printed" case_no_arguments
run_case "/C with an empty line: exit 0, nothing printed" case_empty_line
run_case "command word in any case (COPY)" case_command_word_any_case
run_case "line joined from arguments, split at blanks and tabs" case_line_forms
run_case "too few and too many parameters" case_parameter_count
run_case "no globbing, variables, quoting or redirection" case_no_shell_interpretation
run_case "arguments without /C: usage" case_without_switch
acl_case="access lists: never wider than the day file or the old target allowed (getfacl, and access tried as each user)"
if [[ "$ACL_LIBRARY" == *NOTFOUND ]] && [ -n "$CROSS_TOOLCHAIN" ]; then
  echo "LEFT OUT  $acl_case ($(basename "$CROSS_TOOLCHAIN" .cmake): no ACL library for this architecture here, so this kavsh keeps to the mode rule)"
else
  run_case "$acl_case" case_acl_table
fi
run_case "every other signal that ends a process, while writing: no temporary, target intact" case_every_ending_signal_removes_temporary
run_case "a FAT file system through FUSE (no modes): first and later copies, a full image still fails" case_fat_image
run_case "--help and --version: standard output, status 0" case_help_and_version
run_case "--help with more arguments is a usage error, nothing copied" case_help_is_alone
run_case "fifty copies at once in one folder" case_concurrent_copies

summary
