#!/usr/bin/env bash
# The whole daily job under faults: kav run the way a user runs it (faketime for the date, kavsh as
# COMSPEC, output redirected) in a job directory with the seven day files and an old today.bat,
# next to a directory "outside" that the job must never touch.
# Usage: tests/host/test_faults.sh BUILD_DIR   (holding kav and kavsh)
#
# One table of cases. Each row:  name | setup | run | today.bat after | code | message | check
#   setup   a function that turns the standard fixture into the case (it may call skip REASON)
#   run     run_kav (kav once; sets RC and OUT), or a function of its own that sets RC and OUT
#   after   "unchanged": byte-for-byte and as a name as it was (also when it did not exist);
#           "copied": a regular file holding the day file's bytes as they were before the run
#   code    kav's return code: the interpreter's own, which kav passes on (also checked against
#           kavsh's own code by running the same command directly when the row fails and runs
#           run_kav), or kav's error number
#   message a line that kav's output must hold ("-": kav's output is the day line alone)
#   check   a function for what the row proves besides ("-": none)
# Every row also proves that nothing was lost: every file in the job directory other than today.bat,
# and every file outside, the same by name, type, mode, owner and bytes; no file left behind.
set -u
build=$(realpath "${1:-build/host}")
KAV=$build/kav
KAVSH=$build/kavsh
DEMO=$(realpath "$(dirname "$0")/../../demo")
export ASAN_OPTIONS=verify_asan_link_order=0
DATE="2026-12-22 12:00:00"  # a Tuesday: the job copies tue.bat
DAY_LINE=" 2 "
COMMAND="copy tue.bat today.bat"
OK_LINE="        1 file(s) copied."
LIMIT=60  # seconds a run may take before it counts as hung

ROOT=$(mktemp -d)
AT_DATE=(faketime "$DATE")  # tests/support/bin/faketime, first on the PATH (cases.sh)
cleanup() {
  local m
  for m in "$ROOT"/case*/job; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  rm -rf "$ROOT"
}
trap cleanup EXIT
chmod 0711 "$ROOT"  # rows that act as another user reach their directories
case_no=0
. "$(dirname "$0")/../support/cases.sh"  # bad, skip, tally, summary, faketime


# --- helpers used inside a row (each row runs in a subshell with W the job directory, O outside) ---

need_root() { [ "$(id -u)" -eq 0 ] || skip "$1 needs root"; }
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

fill_job() { cp "$DEMO"/*.bat "$W/" && printf 'echo yesterday\r\n' >"$W/today.bat"; }
fixture() {
  mkdir -p "$W" "$O/deep"
  fill_job
  printf 'the victim\n' >"$O/victim.txt"
  printf 'deep\n' >"$O/deep/file.txt"
  chmod 0640 "$O/deep/file.txt"
}
# The state of a tree, today.bat of the job left out: every name with its type, mode, owner, link
# target, and the bytes of every regular file.
tree_state() {
  (cd "$1" && find . -mindepth 1 ! -path ./today.bat -printf '%p %y %m %u:%g %l\n' | LC_ALL=C sort &&
    find . -mindepth 1 -type f ! -path ./today.bat -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}
name_state() { # name_state FILE: what today.bat is as a name, and its bytes
  if [ -L "$1" ] || [ -e "$1" ]; then stat -c '%F %i %a %u:%g %N' "$1"; [ -f "$1" ] && sha256sum <"$1"; else echo absent; fi
}

# run_kav: kav in the job directory, output redirected; sets RC and OUT (the output, CRs dropped).
run_kav() {
  (cd "$W" && timeout "$LIMIT" env COMSPEC="${COMSPEC_VALUE:-$KAVSH}" "${AT_DATE[@]}" "$KAV" \
    >"$CASE/out" 2>"$CASE/err" </dev/null)
  RC=$?
  [ "$RC" = 124 ] && bad "kav did not end within $LIMIT s"
  OUT=$(tr -d '\r' <"$CASE/out")
}
# run_kavsh: the row's command run by kavsh directly; sets RC and OUT.
run_kavsh() {
  (cd "$W" && timeout "$LIMIT" "$KAVSH" /C $COMMAND >"$CASE/out" 2>"$CASE/err" </dev/null)
  RC=$?
  [ "$RC" = 124 ] && bad "kavsh did not end within $LIMIT s"
  OUT=$(cat "$CASE/out")
}

# The kavsh below process $1 (there is one at most).
kavsh_below() {
  local p
  for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$KAVSH" ] && { echo "$p"; return 0; }
    kavsh_below "$p" && return 0
  done
  return 1
}

# --- setups ---

setup_none() { :; }
setup_link_outside() {
  ln -sfn "$O/victim.txt" "$W/today.bat"
  [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$O/victim.txt"  # another user's file
  return 0
}
setup_dangling_link() { ln -sfn "$O/missing.txt" "$W/today.bat"; }
setup_hard_link_outside() {
  rm "$W/today.bat" && ln "$O/victim.txt" "$W/today.bat"
  [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$O/victim.txt"
  return 0
}
setup_link_to_day_file() { ln -sfn tue.bat "$W/today.bat"; }
setup_secret_source() {
  need_root "copying a root-only file into a directory another user owns"
  command -v setpriv >/dev/null || skip "setpriv is missing"
  printf 'echo the secret\r\n' >"$W/tue.bat"
  chmod 0600 "$W/tue.bat"
  chown 65534:65534 "$W" "$W/today.bat"
  chmod 0755 "$W"
  chmod 0644 "$W/today.bat"
  as_nobody cat "$W/today.bat" >/dev/null 2>&1 || skip "cannot act as user 65534 here"
}
setup_fifo_source() { rm "$W/tue.bat" && mkfifo "$W/tue.bat"; }
setup_zero_source() { rm "$W/tue.bat" && ln -s /dev/zero "$W/tue.bat"; }
setup_directory_source() { rm "$W/tue.bat" && mkdir "$W/tue.bat" && printf 'inside\n' >"$W/tue.bat/x"; }
setup_full_filesystem() {
  need_root "mounting a small tmpfs"
  mount -t tmpfs -o size=256k tmpfs "$W" 2>/dev/null || skip "cannot mount a tmpfs here"
  fill_job
  head -c 200000 /dev/urandom >"$W/tue.bat"
  USED_BEFORE=$(df --output=used "$W" | tail -n 1 | tr -d ' ')
}
BIG_MB=256
setup_big_source() { rm "$W/tue.bat" && truncate -s ${BIG_MB}M "$W/tue.bat"; }
setup_concurrent_new() { head -c 1000000 /dev/urandom >"$W/tue.bat" && rm "$W/today.bat"; }
setup_concurrent_over() { head -c 1000000 /dev/urandom >"$W/tue.bat"; }
setup_missing_day() { rm "$W/tue.bat"; }
setup_read_only_today() { chmod 0444 "$W/today.bat"; }
setup_today_directory() { rm "$W/today.bat" && mkdir "$W/today.bat" && printf 'inside\n' >"$W/today.bat/x"; }

# --- runs of their own ---

# A portable build (KAV_PORTABLE) writes through a named temporary, which SIGKILL leaves behind
# (as kavsh(1) says): there the row checks that it is the one thing left, and removes it.
PORTABLE=$(grep -qx 'KAV_PORTABLE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && echo yes)

# kav whose kavsh is killed with SIGKILL while it copies a large day file. It is stopped first
# once its temporary is open, so that the kill lands in the middle of the copy.
run_kill_mid_copy() {
  (cd "$W" && exec timeout "$LIMIT" env COMSPEC="$KAVSH" "${AT_DATE[@]}" "$KAV" >"$CASE/out" 2>"$CASE/err" </dev/null) &
  local job=$! pid="" i fd t landed=0
  for i in $(seq 4000); do
    pid=${pid:-$(kavsh_below "$job")}
    if [ -n "$pid" ]; then
      for fd in /proc/$pid/fd/*; do
        t=$(readlink "$fd" 2>/dev/null) || continue
        case $t in "$W"/.kavsh-* | "$W/#"*) kill -STOP "$pid" && landed=1 && break 2 ;; esac
      done
    fi
    sleep 0.005
  done
  if [ "$landed" = 1 ]; then
    [ -n "$PORTABLE" ] || [ -z "$(find "$W" -name '.kavsh-*')" ] || bad "the temporary has a name in the middle of the copy"
    kill -KILL "$pid"
  else
    bad "kavsh never opened its temporary"
  fi
  wait "$job"
  RC=$?
  OUT=$(tr -d '\r' <"$CASE/out")
  if [ -n "$PORTABLE" ]; then
    local left
    left=$(find "$W" -maxdepth 1 -name '.kavsh-*' -printf '%f\n')
    [[ $left =~ ^\.kavsh-[A-Za-z0-9]{6}$ ]] || bad "a portable build leaves one named temporary after SIGKILL, not '$left'"
    rm -f "$W/$left"
  fi
}
CONCURRENT=50
# CONCURRENT runs of kav at once in the same directory: every one copies.
run_concurrent() {
  local i rc
  for i in $(seq "$CONCURRENT"); do
    (cd "$W" && timeout "$LIMIT" env COMSPEC="$KAVSH" "${AT_DATE[@]}" "$KAV" >"$CASE/out$i" 2>&1 </dev/null
      echo $? >"$CASE/rc$i") &
  done
  wait
  RC=0
  for i in $(seq "$CONCURRENT"); do
    rc=$(cat "$CASE/rc$i")
    [ "$rc" = 0 ] || { RC=$rc; bad "run $i of $CONCURRENT: return code $rc: $(tr -d '\r' <"$CASE/out$i" | tail -n 1)"; }
    [ "$(tr -d '\r' <"$CASE/out$i")" = "$DAY_LINE"$'\n'"$OK_LINE" ] ||
      bad "run $i of $CONCURRENT printed: $(tr -d '\r' <"$CASE/out$i" | tr '\n' '|')"
  done
  OUT=$(tr -d '\r' <"$CASE/out1")
}

# The report of an interpreter that cannot be started, as this kav writes it (its location is the
# same on every run).
ILLEGAL_LINE=$( (cd "$ROOT" && COMSPEC="$ROOT/no-interpreter" "${AT_DATE[@]}" "$KAV" 2>/dev/null </dev/null) |
  tr -d '\r' | sed -n 3p)
# An interpreter that signal TERM ends before it does anything: kav ends with 128 + 15.
run_interpreter_killed() {
  printf '#!/bin/sh\nkill -TERM $$\n' >"$CASE/killed"
  chmod 0755 "$CASE/killed"
  COMSPEC_VALUE=$CASE/killed run_kav
  [ ! -s "$CASE/err" ] || bad "standard error: $(cat "$CASE/err")"
}
# A COMSPEC of 5000 characters whose first PATH_MAX - 1 name an interpreter that leaves a mark:
# cut short, the path would run it. kav refuses the whole path (error 5), runs nothing, and names
# the path on standard error.
run_long_comspec() {
  printf '#!/bin/sh\n: >"%s/ran"\n' "$CASE" >"$CASE/mark"
  chmod 0755 "$CASE/mark"
  local limit path=$CASE long
  limit=$(($(getconf PATH_MAX /) - 1))
  while [ $((${#path} + 2 + 5)) -le "$limit" ]; do path+=/.; done
  [ $((${#path} + 5)) -lt "$limit" ] && path+=/
  path+=/mark
  long=$path$(printf '%*s' $((5000 - ${#path})) '' | tr ' ' x)
  [ -x "${long:0:limit}" ] || bad "(the path cut at $limit characters does not name the marking interpreter)"
  COMSPEC_VALUE=$long run_kav
  [ ! -e "$CASE/ran" ] && [ ! -e "$W/ran" ] || bad "an interpreter was run"
  [ "$(cat "$CASE/err")" = "kav: cannot run $long: File name too long" ] ||
    bad "standard error: $(head -c 120 "$CASE/err")"
  [[ $ILLEGAL_LINE =~ ^"Illegal function call in module !KAV     at address "[0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
    bad "the reference report is '$ILLEGAL_LINE'"
}
# COMSPEC and NO87 after 40 KB of other environment: both found; the COMSPEC is a wrapper that
# leaves a mark and runs kavsh (the default \COMMAND.COM would be kavsh too).
run_far_in_environment() {
  printf '#!/bin/sh\n: >"%s/used"\nexec "%s" "$@"\n' "$CASE" "$KAVSH" >"$CASE/wrapper"
  chmod 0755 "$CASE/wrapper"
  local pad=() i
  for i in $(seq 40); do pad+=("PAD$i=$(printf '%1020s' '' | tr ' ' p)"); done
  (cd "$W" && timeout "$LIMIT" env -i PATH="$PATH" ASAN_OPTIONS="$ASAN_OPTIONS" "${pad[@]}" NO87=far \
    COMSPEC="$CASE/wrapper" "${AT_DATE[@]}" "$KAV" >"$CASE/out" 2>"$CASE/err" </dev/null)
  RC=$?
  OUT=$(tr -d '\r' <"$CASE/out")
  [ -e "$CASE/used" ] || bad "the COMSPEC after 40 KB of environment was not used"
  [ "$OUT" = "far"$'\n'"$DAY_LINE"$'\n'"$OK_LINE"$'\n'"far" ] || bad "kav printed '$(tr '\n' '|' <<<"$OUT")'"
}

# --- checks ---

check_secret_kept() {
  [ "$(stat -c '%u %a' "$W/today.bat")" = "0 600" ] ||
    bad "today.bat is $(stat -c '%U %a' "$W/today.bat"), expected root's with mode 600"
  as_nobody cat "$W/today.bat" >/dev/null 2>&1 && bad "the directory's owner can read the root-only copy"
  return 0
}
check_space_given_back() {
  local used
  used=$(df --output=used "$W" | tail -n 1 | tr -d ' ')
  [ "$used" = "$USED_BEFORE" ] || bad "the full filesystem has $used KB in use, $USED_BEFORE before: the failed copy kept space"
}

# --- the table ---

ROWS=(
  "today.bat links to another user's file outside|setup_link_outside|run_kav|copied|0|$OK_LINE|-"
  "today.bat is a dangling link to outside|setup_dangling_link|run_kav|copied|0|$OK_LINE|-"
  "today.bat is a hard link to a file outside|setup_hard_link_outside|run_kav|copied|0|$OK_LINE|-"
  "today.bat links to the day file|setup_link_to_day_file|run_kav|copied|0|$OK_LINE|-"
  "root-only day file, directory of another user|setup_secret_source|run_kav|copied|0|$OK_LINE|check_secret_kept"
  "day file is a FIFO|setup_fifo_source|run_kav|unchanged|1|Cannot read tue.bat: Not a regular file|-"
  "day file links to /dev/zero|setup_zero_source|run_kav|unchanged|1|Cannot read tue.bat: Not a regular file|-"
  "day file is a directory|setup_directory_source|run_kav|unchanged|1|Cannot read tue.bat: Is a directory|-"
  "the filesystem is full|setup_full_filesystem|run_kav|unchanged|1|Cannot write today.bat: No space left on device|check_space_given_back"
  "kavsh killed with SIGKILL in the middle of the copy|setup_big_source|run_kill_mid_copy|unchanged|137|-|-"
  "$CONCURRENT runs at once, no today.bat before|setup_concurrent_new|run_concurrent|copied|0|$OK_LINE|-"
  "$CONCURRENT runs at once over today.bat|setup_concurrent_over|run_concurrent|copied|0|$OK_LINE|-"
  "the day file is missing|setup_missing_day|run_kav|unchanged|1|File not found - tue.bat|-"
  "today.bat is read-only|setup_read_only_today|run_kav|unchanged|1|Access denied - today.bat|-"
  "today.bat is a directory|setup_today_directory|run_kav|unchanged|1|Cannot write today.bat: Is a directory|-"
  "the interpreter is ended by SIGTERM|setup_none|run_interpreter_killed|unchanged|143|-|-"
  "COMSPEC of 5000 characters|setup_none|run_long_comspec|unchanged|5|$ILLEGAL_LINE|-"
  "COMSPEC and NO87 after 40 KB of environment|setup_none|run_far_in_environment|copied|0|$OK_LINE|-"
)

run_row() { # run_row NAME SETUP RUN AFTER CODE MESSAGE CHECK
  local name=$1 setup=$2 run=$3 after=$4 code=$5 message=$6 check=$7
  case_no=$((case_no + 1))
  local log="$ROOT/log$case_no"
  announce "$name"
  (
    in_case=1
    CASE="$ROOT/case$case_no"
    W="$CASE/job"
    O="$CASE/outside"
    mkdir -p "$CASE"
    fixture
    "$setup"
    local outside_before job_before today_before day_before stray
    outside_before=$(tree_state "$O")
    job_before=$(tree_state "$W")
    today_before=$(name_state "$W/today.bat")
    day_before=$([ -f "$W/tue.bat" ] && sha256sum <"$W/tue.bat")

    "$run"
    if [ "$message" = - ]; then
      [ "$OUT" = "$DAY_LINE" ] || bad "kav printed '$OUT', expected the day line alone"
    else
      grep -qxF -- "$message" <<<"$OUT" || bad "kav printed '$(tr '\n' '|' <<<"$OUT")', expected the line '$message'"
    fi
    [ "$RC" = "$code" ] || bad "kav's return code $RC, expected $code"

    [ "$(tree_state "$O")" = "$outside_before" ] || bad "something outside the directory changed"
    [ "$(tree_state "$W")" = "$job_before" ] || bad "the directory changed besides today.bat: $(diff <(echo "$job_before") <(tree_state "$W") | grep '^[<>]' | head -n 4 | tr '\n' ' ')"
    stray=$(find "$W" "$O" -name '.kavsh-*')
    [ -z "$stray" ] || bad "left behind: $stray"
    if [ "$after" = unchanged ]; then
      [ "$(name_state "$W/today.bat")" = "$today_before" ] || bad "today.bat changed"
    else
      if [ -f "$W/today.bat" ] && [ ! -L "$W/today.bat" ]; then
        [ "$(sha256sum <"$W/today.bat")" = "$day_before" ] || bad "today.bat does not hold the day file's bytes"
      else
        bad "today.bat is not a regular file"
      fi
    fi
    [ "$check" = - ] || "$check"

    # A failing row: kavsh's own code and message for the same command, nothing changed again.
    if [ "$run" = run_kav ] && [ "$code" != 0 ]; then
      run_kavsh
      [ "$RC" = "$code" ] || bad "kavsh's own return code $RC, expected $code"
      [ "$OUT" = "$message" ] || bad "kavsh printed '$OUT', expected '$message'"
      [ "$(name_state "$W/today.bat")" = "$today_before" ] || bad "today.bat changed when kavsh ran directly"
      [ "$(tree_state "$W")" = "$job_before" ] || bad "the directory changed when kavsh ran directly"
    fi
    exit $((FAILS > 0))
  ) >"$log" 2>&1
  tally "$name" $? "$log"
}


# --- Signals to kav alone while the interpreter runs: passed to it, and kav ends after it. ---

# The kav below process $1.
kav_below() {
  local p
  for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$KAV" ] && { echo "$p"; return 0; }
    kav_below "$p" && return 0
  done
  return 1
}
# A slow interpreter: it waits a second, then runs kavsh; it leaves a mark once it has copied.
slow_interpreter() {
  printf '#!/bin/sh\nsleep 1\n%q "$@"\nrc=$?\n: >%q\nexit $rc\n' "$KAVSH" "$CASE/copied-late" >"$CASE/slow"
  chmod 0755 "$CASE/slow"
}
# kav (as PREFIX says, "unshare -fp" for PID 1) with the slow interpreter, sent SIGTERM once its
# interpreter runs; then a wait longer than the interpreter's, to see that nothing copies after.
run_term_slow_interpreter() {
  slow_interpreter
  (cd "$W" && exec timeout "$LIMIT" ${PREFIX:-} env COMSPEC="$CASE/slow" "${AT_DATE[@]}" "$KAV" \
    >"$CASE/out" 2>"$CASE/err" </dev/null) &
  local job=$! kav="" i child=""
  for i in $(seq 2000); do
    kav=${kav:-$(kav_below "$job")}
    [ -n "$kav" ] && child=$(cat /proc/"$kav"/task/*/children 2>/dev/null) && [ -n "$child" ] && break
    sleep 0.005
  done
  [ -n "$child" ] || bad "kav's interpreter never started"
  [ -z "${PREFIX:-}" ] || [ "$(awk '/^NSpid:/ { print $NF }' /proc/"$kav"/status)" = 1 ] || bad "kav is not PID 1 in its namespace"
  kill -TERM "$kav"
  wait "$job"
  RC=$?
  OUT=$(tr -d '\r' <"$CASE/out")
  sleep 1.5
  [ ! -e "$CASE/copied-late" ] || bad "the interpreter went on and copied after kav had ended"
  [ ! -s "$CASE/err" ] || bad "standard error: $(cat "$CASE/err")"
}
run_term_pid1() {
  [ "$(id -u)" = 0 ] && unshare -fp true 2>/dev/null || skip "needs a PID namespace (unshare -fp, as root)"
  PREFIX="unshare -fp" run_term_slow_interpreter
}

# kav with kavsh copying a large day file, kavsh stopped once its temporary is open, then continued
# and SIGNAL sent to kav alone at once: the signal reaches kavsh, which removes its temporary, and
# kav ends by it (SIGINT and SIGQUIT kav leaves to the interpreter, as system() does: the copy
# goes on and kav ends with 0).
run_signal_mid_copy() {
  ulimit -c 0
  (cd "$W" && exec timeout "$LIMIT" env COMSPEC="$KAVSH" "${AT_DATE[@]}" "$KAV" >"$CASE/out" 2>"$CASE/err" </dev/null) &
  local job=$! pid="" kav="" i fd t landed=0
  for i in $(seq 4000); do
    pid=${pid:-$(kavsh_below "$job")}
    if [ -n "$pid" ]; then
      for fd in /proc/$pid/fd/*; do
        t=$(readlink "$fd" 2>/dev/null) || continue
        case $t in "$W"/.kavsh-* | "$W/#"*) kill -STOP "$pid" && landed=1 && break 2 ;; esac
      done
    fi
    sleep 0.005
  done
  [ "$landed" = 1 ] && kav=$(awk '{ print $4 }' "/proc/$pid/stat")  # kavsh's parent
  if [ "$landed" = 1 ] && [ "$(readlink "/proc/$kav/exe")" = "$KAV" ]; then
    kill -CONT "$pid"
    kill -s "$SIGNAL" "$kav"
  else
    bad "kavsh never opened its temporary"
  fi
  wait "$job"
  RC=$?
  OUT=$(tr -d '\r' <"$CASE/out")
  # kav ends after its interpreter, never while the copy still goes on.
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$KAVSH" ]; then
    bad "kav ended while its kavsh still ran"
    kill -CONT "$pid" 2>/dev/null
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  fi
}
ending_signals() {
  local n name
  for n in $(seq 1 64); do
    name=$(kill -l "$n" 2>/dev/null) || continue
    case $name in CHLD | CONT | URG | WINCH | TSTP | TTIN | TTOU | STOP | KILL | PIPE | XFSZ) continue ;; esac
    echo "$name"
  done
}
ROWS+=(
  "SIGTERM to kav alone during a slow interpreter: passed to it, kav ends after it with 143|setup_none|run_term_slow_interpreter|unchanged|143|-|-"
  "kav as PID 1 (unshare -fp), SIGTERM during a slow interpreter: kav ends after it with 143|setup_none|run_term_pid1|unchanged|143|-|-"
)
for sig in $(ending_signals); do
  eval "run_signal_mid_copy_$sig() { SIGNAL=$sig run_signal_mid_copy; }"
  case $sig in
    INT | QUIT) ROWS+=("SIG$sig to kav alone in the middle of a large copy: left to the interpreter, which copies|setup_big_source|run_signal_mid_copy_$sig|copied|0|$OK_LINE|-") ;;
    *) ROWS+=("SIG$sig to kav alone in the middle of a large copy: passed to kavsh, no temporary left, kav ends with $((128 + $(kill -l "$sig")))|setup_big_source|run_signal_mid_copy_$sig|unchanged|$((128 + $(kill -l "$sig")))|-|-") ;;
  esac
done

for row in "${ROWS[@]}"; do
  IFS='|' read -r name setup run after code message check <<<"$row"
  run_row "$name" "$setup" "$run" "$after" "$code" "$message" "$check"
done

summary
