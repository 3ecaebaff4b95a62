#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build side by side, each for a
# bounded time, from the tree's seed corpus and the one it has grown in the
# build tree before; a case per target, which fails on a crash, a sanitizer
# report, a leak, a time-out, running out of memory or an oracle mismatch,
# naming the input kept.
#
#   tests/fuzz/run.sh BUILD_DIR [SECONDS]      (30 s each by default)
#
# What each run leaves, in BUILD_DIR/fuzz-run/NAME/: corpus/ (the inputs it
# found, read again by the next run), log, and any crash-*, leak-*,
# timeout-* or oom-* input. A passing case notes its executions and its
# coverage (the edges reached, "cov", and the features, "ft").
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/cases.sh
. "$here/../support/cases.sh"
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-30}
targets=(reader format softfloat options environment command_tail cursor_answer kavsh_line kavsh_names)

# What a target is given beyond its corpus.
options_of() {
  case $1 in
    reader) echo "-dict=$here/reader.dict -max_len=65535" ;;
    command_tail) echo "-max_len=8192" ;;
    *) echo "" ;;
  esac
}

declare -A pids
for t in "${targets[@]}"; do
  program=$build/tests/fuzz/fuzz_$t
  out=$build/fuzz-run/$t
  mkdir -p "$out/corpus"
  rm -f "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* "$out/log"
  [ -x "$program" ] || continue
  # shellcheck disable=SC2046
  TMPDIR=$out timeout -k 10 $((seconds + 120)) "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/" $(options_of "$t") "$out/corpus" "$here/corpus/$t" \
    >"$out/log" 2>&1 &
  pids[$t]=$!
done

judge() {  # name, exit status
  local t=$1 rc=$2 out=$build/fuzz-run/$1 kept
  if [ ! -x "$build/tests/fuzz/fuzz_$t" ]; then bad "no program $build/tests/fuzz/fuzz_$t"; return; fi
  kept=$(ls "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* 2>/dev/null | head -1)
  if [ "$rc" -ne 0 ] || [ -n "$kept" ]; then
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then bad "ran past its time ($seconds s and 120 more)"
    else bad "ended with $rc"; fi
    grep -E "ORACLE MISMATCH|ERROR: |SUMMARY: |runtime error|Test unit written" "$out/log" | head -8
    echo "input kept: ${kept:-none}; the whole log: $out/log"
    echo "replay: $build/tests/fuzz/fuzz_$t ${kept:-INPUT}"
    return
  fi
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -1)
  cov=$(grep -E '^#[0-9]+' "$out/log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')
  echo "    note: $t: ${runs:-?} executions, ${cov:-no coverage line}, corpus $(ls "$out/corpus" | wc -l) inputs"
}

for t in "${targets[@]}"; do
  rc=1
  if [ -n "${pids[$t]:-}" ]; then wait "${pids[$t]}"; rc=$?; fi
  run_case "fuzz_$t ($seconds s)" judge "$t" "$rc"
done
summary
