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
#   code    the interpreter's return code, which kav passes on; checked against kav's return code
#           when kav passes its interpreter's code on, and against kavsh's own code by running the
#           same command directly when the row fails and runs run_kav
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
cleanup() {
  local m
  for m in "$ROOT"/case*/job; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  rm -rf "$ROOT"
}
trap cleanup EXIT
chmod 0711 "$ROOT"  # rows that act as another user reach their directories
passed=0 failed=0 case_no=0

# Whether kav passes its interpreter's return code on: an interpreter that only ends with 3.
printf '#!/bin/sh\nexit 3\n' >"$ROOT/exit3"
chmod 0755 "$ROOT/exit3"
(cd "$ROOT" && COMSPEC="$ROOT/exit3" faketime "$DATE" "$KAV" >/dev/null 2>&1 </dev/null)
if [ $? -eq 3 ]; then PASSES_CODE=1; else PASSES_CODE=0; fi

# --- helpers used inside a row (each row runs in a subshell with W the job directory, O outside) ---

FAILS=0
bad() { echo "    $*"; FAILS=$((FAILS + 1)); }
skip() { echo "    $*"; exit 77; }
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
  (cd "$W" && timeout "$LIMIT" env COMSPEC="${COMSPEC_VALUE:-$KAVSH}" faketime "$DATE" "$KAV" \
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

# --- runs of their own ---

# kav whose kavsh is killed with SIGKILL while it copies a large day file. It is stopped first
# once its temporary is open, so that the kill lands in the middle of the copy.
run_kill_mid_copy() {
  (cd "$W" && exec timeout "$LIMIT" env COMSPEC="$KAVSH" faketime "$DATE" "$KAV" >"$CASE/out" 2>"$CASE/err" </dev/null) &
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
    [ -z "$(find "$W" -name '.kavsh-*')" ] || bad "the temporary has a name in the middle of the copy"
    kill -KILL "$pid"
  else
    bad "kavsh never opened its temporary"
  fi
  wait "$job"
  RC=$?
  OUT=$(tr -d '\r' <"$CASE/out")
}
CONCURRENT=50
# CONCURRENT runs of kav at once in the same directory: every one copies.
run_concurrent() {
  local i rc
  for i in $(seq "$CONCURRENT"); do
    (cd "$W" && timeout "$LIMIT" env COMSPEC="$KAVSH" faketime "$DATE" "$KAV" >"$CASE/out$i" 2>&1 </dev/null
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
  "root-only day file, directory of another user|setup_secret_source|run_kav|copied|0|$OK_LINE|check_secret_kept"
  "day file is a FIFO|setup_fifo_source|run_kav|unchanged|1|Cannot read tue.bat: Not a regular file|-"
  "day file links to /dev/zero|setup_zero_source|run_kav|unchanged|1|Cannot read tue.bat: Not a regular file|-"
  "day file is a directory|setup_directory_source|run_kav|unchanged|1|Cannot read tue.bat: Is a directory|-"
  "the filesystem is full|setup_full_filesystem|run_kav|unchanged|1|Cannot write today.bat: No space left on device|check_space_given_back"
  "kavsh killed with SIGKILL in the middle of the copy|setup_big_source|run_kill_mid_copy|unchanged|137|-|-"
  "$CONCURRENT runs at once, no today.bat before|setup_concurrent_new|run_concurrent|copied|0|$OK_LINE|-"
  "$CONCURRENT runs at once over today.bat|setup_concurrent_over|run_concurrent|copied|0|$OK_LINE|-"
)

run_row() { # run_row NAME SETUP RUN AFTER CODE MESSAGE CHECK
  local name=$1 setup=$2 run=$3 after=$4 code=$5 message=$6 check=$7
  case_no=$((case_no + 1))
  local log="$ROOT/log$case_no" rc
  (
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
    if [ "$PASSES_CODE" = 1 ]; then
      [ "$RC" = "$code" ] || bad "kav's return code $RC, expected $code"
    elif [ "$code" = 0 ]; then
      [ "$RC" = 0 ] || bad "kav's return code $RC, expected 0"
    fi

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
  rc=$?
  if [ $rc -eq 0 ]; then
    passed=$((passed + 1))
    echo "PASS  $name"
  elif [ $rc -eq 77 ]; then
    echo "SKIP  $name ($(tail -n 1 "$log" | sed 's/^ *//'))"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
    cat "$log"
  fi
}

if [ "$PASSES_CODE" = 0 ]; then
  echo "kav's return code compared in the rows that succeed, kavsh's own code in those that fail"
fi
for row in "${ROWS[@]}"; do
  IFS='|' read -r name setup run after code message check <<<"$row"
  run_row "$name" "$setup" "$run" "$after" "$code" "$message" "$check"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
