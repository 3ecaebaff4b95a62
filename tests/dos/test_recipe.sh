#!/usr/bin/env bash
# The AUTOEXEC.BAT lines of the README, as printed, run in headless DOSBox:
# with the day's file present, missing, and with a KAV that fails or is not
# there. Yesterday's TODAY.BAT must never run; the lines after the recipe
# must always run. KAV.TXT must print the same lines. And KAV /? names the
# version.
#
#   tests/dos/test_recipe.sh BUILD_DIR      (e.g. build/dos)
#
# One line per case, then "N passed, M failed, K skipped".
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/support/cases.sh"  # pass, fail, check, same, summary
finish() { summary; exit; }
build=$(cd "${1:-$root/build/dos}" 2>/dev/null && pwd) || { fail "no build directory ${1:-}"; finish; }
. "$root/tests/dos/dosbox.sh"

missing=$(dosbox_missing) && { fail "DOSBox" "$missing is not installed"; finish; }
for f in "$build/KAV.COM" "$build/tests/SCRDUMP.COM"; do
    [ -f "$f" ] || { fail "the DOS build" "no $f"; finish; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kav-recipe.XXXXXX")
[ "${KEEP:-0}" = 1 ] && echo "keeping $scratch" || trap 'rm -rf "$scratch"' EXIT

# The first indented block of README's DOS quick start holding KAV, and the
# one of KAV.TXT's "Use it every day" (two blanks there).
readme_recipe() {
    sed -n '/^### On DOS and FreeDOS/,/^##/p' "$root/README.md" | awk '
        /^    / { sub(/^    /, ""); block = block $0 "\n"; next }
        { if (block ~ /(^|\n)KAV/) { printf "%s", block; exit } block = "" }'
}
txt_recipe() {
    tr -d '\r' <"$root/dist/dos/KAV.TXT" | sed -n '/^Use it every day/,/^Environment/p' | awk '
        /^  [^ ]/ { sub(/^  /, ""); block = block $0 "\n"; next }
        { if (block ~ /(^|\n)KAV/) { printf "%s", block; exit } block = "" }'
}
recipe=$(readme_recipe)

recipe_printed() {
    [ -n "$recipe" ] || { echo "no AUTOEXEC.BAT lines in README.md's DOS quick start"; return 1; }
    grep -qx 'KAV.*' <<<"$recipe" || { echo "the lines do not run KAV: $recipe"; return 1; }
    [ "$recipe" = "$(txt_recipe)" ] || { printf 'KAV.TXT prints other lines:\n%s\n--- README:\n%s\n' "$(txt_recipe)" "$recipe"; return 1; }
}
check "the README and KAV.TXT print the same AUTOEXEC.BAT lines" recipe_printed

# A machine: C:\BIN\KAV.COM on the PATH, C:\DAILY with day files that leave
# their name in C:\RAN.TXT, a TODAY.BAT from yesterday that leaves STALE
# there, and an AUTOEXEC.BAT made of the README's lines with a line after
# them that leaves BACK. Each case changes it, runs AUTOEXEC.BAT on
# Tuesday 2026-12-22 and dumps the screen.
machine() {  # NAME
    local dir=$scratch/$1 day
    mkdir -p "$dir/BIN" "$dir/DAILY"
    cp "$build/KAV.COM" "$dir/BIN/"
    cp "$build/tests/SCRDUMP.COM" "$dir/"
    for day in SUN MON TUE WED THU FRI SAT; do
        printf '@ECHO OFF\r\nECHO %s>>C:\\RAN.TXT\r\n' "$day" >"$dir/DAILY/$day.BAT"
    done
    printf '@ECHO OFF\r\nECHO STALE>>C:\\RAN.TXT\r\n' >"$dir/DAILY/TODAY.BAT"
    { printf '@ECHO OFF\r\n'; sed 's/$/\r/' <<<"$recipe"; printf 'ECHO BACK>>C:\\RAN.TXT\r\n'; } >"$dir/AUTOEXEC.BAT"
    echo "$dir"
}
boot() {  # DIR [SET LINE]
    dosbox_run "$1" 2026-12-22 'PATH C:\BIN;Z:\' ${2:+"$2"} 'CALL C:\AUTOEXEC.BAT' 'CD \' 'SCRDUMP C:\SCREEN.TXT'
}
ran() { tr -d '\r' <"$1/RAN.TXT" 2>/dev/null | paste -sd ' '; }
screen() { tr -d '\r' <"$1/SCREEN.TXT" 2>/dev/null | sed -n 's/^C [0-9]* |\(.*\)|$/\1/p' | sed 's/ *$//'; }
# expect DIR RAN SCREEN-TEXT...: what ran, in order, and texts on the screen.
expect() {
    local dir=$1 want=$2 text
    shift 2
    [ -f "$dir/SCREEN.TXT" ] || { echo "DOSBox did not finish: $(tail -3 "$dir.log")"; return 1; }
    [ "$(ran "$dir")" = "$want" ] || { echo "ran [$(ran "$dir")], expected [$want]; screen: $(screen "$dir" | grep . | paste -sd '|')"; return 1; }
    for text in "$@"; do
        screen "$dir" | grep -qF -- "$text" || { echo "the screen does not show [$text]: $(screen "$dir" | grep . | paste -sd '|')"; return 1; }
    done
}

if [ -n "$recipe" ]; then
    present() {
        local dir
        dir=$(machine present)
        boot "$dir"
        expect "$dir" "TUE BACK" || return 1
        cmp -s "$dir/DAILY/TODAY.BAT" "$dir/DAILY/TUE.BAT" || { echo "TODAY.BAT is not TUE.BAT"; return 1; }
    }
    check "recipe: with the day's file, Tuesday's commands run once and AUTOEXEC.BAT goes on" present

    first_day() {
        local dir
        dir=$(machine first)
        rm "$dir/DAILY/TODAY.BAT"
        boot "$dir"
        expect "$dir" "TUE BACK" || return 1
        screen "$dir" | grep -qi 'not found' && { echo "the screen says: $(screen "$dir" | grep -i 'not found')"; return 1; }
        return 0
    }
    check "recipe: with no TODAY.BAT yet, the day's commands run and nothing complains" first_day

    missing_day() {
        local dir
        dir=$(machine missing)
        rm "$dir/DAILY/TUE.BAT"
        boot "$dir"
        expect "$dir" "BACK" "tue.bat" || return 1
        [ ! -e "$dir/DAILY/TODAY.BAT" ] || { echo "a TODAY.BAT is left"; return 1; }
    }
    check "recipe: with the day's file missing, yesterday's TODAY.BAT does not run, KAV.LOG shows, AUTOEXEC.BAT goes on" missing_day

    failing_kav() {
        local dir
        dir=$(machine failing)
        boot "$dir" 'SET COMSPEC=C:\NOSUCH.COM'
        expect "$dir" "BACK" "Illegal function call in module !KAV" || return 1
    }
    check "recipe: with KAV failing (no interpreter), nothing of the day runs, its report shows without a key prompt" failing_kav

    no_kav() {
        local dir
        dir=$(machine nokav)
        rm "$dir/BIN/KAV.COM"
        boot "$dir"
        expect "$dir" "BACK"
    }
    check "recipe: with no KAV.COM on the PATH, nothing of the day runs and AUTOEXEC.BAT goes on" no_kav
fi

# KAV /? names the version, the project's.
usage_version() {
    local dir=$scratch/usage version
    version=$(sed -n 's/^project(kav VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
    mkdir -p "$dir" && cp "$build/KAV.COM" "$dir/"
    dosbox_run "$dir" 2026-12-22 'KAV /? > U.TXT'
    tr -d '\r' <"$dir/U.TXT" 2>/dev/null | grep -qx "KAV version $version" ||
        { echo "KAV /? shows no 'KAV version $version': $(tr -d '\r' <"$dir/U.TXT" 2>/dev/null | paste -sd '|')"; return 1; }
}
check "KAV /? shows the version" usage_version

finish
