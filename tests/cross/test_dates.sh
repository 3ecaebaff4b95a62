#!/usr/bin/env bash
# The date table of a cross build, run under qemu-user: the day line, today.bat
# and the return code for dates from 1583 to 9999 (the ends of a 32-bit time_t,
# 2038-01-19 03:14:07 and :08, and of an unsigned one, the turns of the
# centuries and their leap days, and dates drawn at random), each against the
# calendar of python3 and of date(1); and the years a date text cannot hold
# (10000, 0, -1) refused with 255.
#
# kav runs under qemu with the faketime library preloaded into qemu itself
# (whose clock calls are the host's) and kept out of the guest, whose loader
# cannot load it; its interpreter is the cross build's kavsh under qemu too.
# The cross libc's libraries come first (cmake/linux-cross.cmake says why).
# Usage: tests/cross/test_dates.sh ARCH BUILD_DIR   (ARCH: aarch64, armhf, i686, s390x)
set -u
arch=${1:?usage: $0 ARCH BUILD_DIR}
build=$(realpath "${2:?usage: $0 ARCH BUILD_DIR}")
case $arch in
  aarch64) qemu=qemu-aarch64 triplet=aarch64-linux-gnu ;;
  armhf) qemu=qemu-arm triplet=arm-linux-gnueabihf ;;
  i686) qemu=qemu-i386 triplet=i686-linux-gnu ;;
  s390x) qemu=qemu-s390x triplet=s390x-linux-gnu ;;
  *) echo "$0: unknown architecture $arch" >&2; exit 2 ;;
esac
demo=$(realpath "$(dirname "$0")/../../demo")
. "$(dirname "$0")/../support/cases.sh"  # pass, fail, summary, DAY_NAMES, JOB_DATES
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TZ=UTC0

libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1)
for need in "$qemu:qemu-user" "python3:python3"; do
  command -v "${need%%:*}" >/dev/null || { skip "the date table on $arch" "needs package ${need#*:}"; summary; exit; }
done
[ -n "$libfaketime" ] || { skip "the date table on $arch" "needs package libfaketime"; summary; exit; }
for program in kav kavsh; do
  [ -x "$build/$program" ] || { fail "the date table on $arch: no $build/$program"; summary; exit; }
done

# kav execs its interpreter: the host runs no foreign program by itself, so
# COMSPEC names a script that runs the cross build's kavsh under qemu.
cat >"$scratch/kavsh" <<EOF
#!/bin/sh
exec $qemu -L /usr/$triplet -E LD_LIBRARY_PATH=/usr/$triplet/lib "$build/kavsh" "\$@"
EOF
chmod +x "$scratch/kavsh"

fresh() { rm -rf "$scratch/w"; mkdir "$scratch/w"; cp "$demo"/*.bat "$scratch/w/"; }
# at CLOCK: kav in the scratch dir with faketime's clock CLOCK ("@DATE TIME"
# starts there; "+N" or "-N", seconds from now, reaches any year); sets rc.
# The library keeps a segment and a semaphore named after the process (here
# qemu, which takes the subshell's id by exec) and refuses to start on ones
# that an earlier process of the same id left: those go first, and its own after.
at() {
  (cd "$scratch/w" && rm -f "/dev/shm/faketime_shm_$BASHPID" "/dev/shm/sem.faketime_sem_$BASHPID" &&
     COMSPEC="$scratch/kavsh" FAKETIME="$1" LD_PRELOAD=$libfaketime \
     exec "$qemu" -U LD_PRELOAD -E "LD_LIBRARY_PATH=/usr/$triplet/lib" -L "/usr/$triplet" "$build/kav" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null) &
  local pid=$!
  wait "$pid"
  rc=$?
  rm -f "/dev/shm/faketime_shm_$pid" "/dev/shm/sem.faketime_sem_$pid"
}

# The table: "seconds weekday date-text" from python3's calendar, each
# weekday checked against date(1) as well.
table=$(python3 - "$JOB_DATES" <<'EOF'
import datetime, random, sys
epoch = datetime.datetime(1970, 1, 1)
fixed = ["1583-01-01 12:00:00", "1583-10-15 12:00:00", "1600-02-29 12:00:00", "1700-03-01 12:00:00",
         "1800-12-31 12:00:00", "1900-02-28 12:00:00", "1900-03-01 12:00:00", "1969-12-31 23:59:59",
         "1970-01-01 00:00:00", "2038-01-19 03:14:07", "2038-01-19 03:14:08", "2038-01-20 12:00:00",
         "2100-02-28 12:00:00", "2106-02-07 06:28:15", "2106-02-07 06:28:16", "2400-02-29 12:00:00",
         "2400-03-01 12:00:00", "9999-12-31 12:00:00", "9999-12-31 23:59:59"]
fixed += [d + " 12:00:00" for d in sys.argv[1].split()]
draw = random.Random(1583)
first, last = datetime.datetime(1583, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59)
for _ in range(16):
    fixed.append(str(first + datetime.timedelta(seconds=draw.randrange(int((last - first).total_seconds())))))
for text in fixed:
    moment = datetime.datetime.fromisoformat(text)
    print(int((moment - epoch).total_seconds()), (moment.weekday() + 1) % 7, text.replace(" ", "T"))
EOF
)
while read -r seconds day text; do
  name="$arch ${text/T/ }"
  by_date=$(date -u -d "@$seconds" +%w 2>/dev/null)
  if [ "$by_date" != "$day" ]; then fail "$name: the oracles disagree (python3 $day, date(1) $by_date)"; continue; fi
  fresh
  at "@${text/T/ }"
  first=$(head -c 5 "$scratch/out.bin" | bytes /dev/stdin)
  if [ "$first" = "32 $((48 + day)) 32 13 10" ] && [ $rc -eq 0 ] && [ ! -s "$scratch/err.txt" ] &&
     cmp -s "$scratch/w/today.bat" "$scratch/w/${DAY_NAMES[$day]}.bat"; then
    pass "$name: day $day, today.bat is ${DAY_NAMES[$day]}.bat, return code 0"
  else
    fail "$name: expected day $day; got bytes [$first] rc $rc, today.bat $(head -c 40 "$scratch/w/today.bat" 2>/dev/null | tr -d '\r\n'), standard error '$(head -c 200 "$scratch/err.txt")'"
  fi
done <<<"$table"

# Years a date text cannot hold: a line on standard error, 255, nothing copied.
for row in "253402300800 10000" "253402343999 10000" "-62167219200 0" "-62198755200 -1"; do
  read -r seconds year <<<"$row"
  fresh
  at "$(printf %+d $((seconds - $(date +%s))))"
  if [ $rc -eq 255 ] && [ ! -s "$scratch/out.bin" ] && [ ! -e "$scratch/w/today.bat" ] &&
     [ "$(cat "$scratch/err.txt")" = "kav: the date's year $year is outside 1 to 9999" ]; then
    pass "$arch year $year (@$seconds): refused with 255, a line on standard error, nothing copied"
  else fail "$arch year $year (@$seconds): rc $rc, out '$(cat -A "$scratch/out.bin" | head -2)', err '$(cat "$scratch/err.txt")'"; fi
done
summary
