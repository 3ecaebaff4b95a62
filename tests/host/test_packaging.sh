#!/usr/bin/env bash
# The packages people install and the POSIX routine: cmake --install of the
# host build, the README's cron line and the systemd user units, the manual
# pages, the Debian package from dpkg-buildpackage (installed, run and purged
# in a throwaway root when run as root: the machine is never changed), and
# the DOS package (build/dos/dist and kav.zip) run in
# headless DOSBox.
#
#   tests/host/test_packaging.sh BUILD_DIR      (e.g. build/host)
#
# The DOS cases use the dos build beside BUILD_DIR (BUILD_DIR/../dos); they
# are skipped, saying why, when its KAV.COM or dosbox is missing. One line
# per case, then "N passed, M failed, K skipped".
set -u

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/support/cases.sh"  # pass, fail, skip, check, same, bytes, faketime, summary
build=$(cd "${1:-$root/build/host}" && pwd) || { fail "no build directory ${1:-}"; summary; exit; }
dos_build=$(dirname "$build")/dos
export ASAN_OPTIONS=verify_asan_link_order=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kav-packaging.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The files under a tree (files and links, not directories), relative and sorted.
tree_files() { (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort); }

version=$(sed -n 's/^project(kav VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
days=("${DAY_NAMES[@]}")
# The packages run on the dates of the shared table (every weekday, leap days, the turns of the centuries).
read -ra dates <<<"$(echo $JOB_DATES)"

# What the host install holds, under its prefix; the Debian package holds the
# same under usr/, with the units in lib/systemd/user and the manual pages and
# the changelog compressed.
host_files="bin/kav
bin/kavsh
share/doc/kav/changelog
share/doc/kav/copyright
share/doc/kav/examples/fri.bat
share/doc/kav/examples/mon.bat
share/doc/kav/examples/sat.bat
share/doc/kav/examples/sun.bat
share/doc/kav/examples/thu.bat
share/doc/kav/examples/tue.bat
share/doc/kav/examples/wed.bat
share/man/man1/kav.1
share/man/man1/kavsh.1
share/systemd/user/kav.service
share/systemd/user/kav.timer"
deb_files=$(sed -e 's|^share/systemd/|lib/systemd/|' -e 's|^share/man/.*|&.gz|' -e 's|/changelog$|/changelog.gz|' \
                -e 's|^|usr/|' <<<"$host_files" | LC_ALL=C sort)

# Every report the program can show, from its sources: "TEXT (N)" for each
# numbered error raised, "TEXT" for each fatal failure raised, and the
# DOS entry's own messages. Documentation that leaves one out fails.
reports() {
    local messages=$root/runtime/messages.cpp report_h=$root/runtime/error_codes.h
    text_of() { sed -n "s/.*{$1, \"\\([^\"]*\\)\"}.*/\\1/p" "$messages"; }
    local name number code
    # Each error:: name and each number in the argument of a RaiseError call
    # (some choose between two: "characterDevice ? 24 : 71").
    grep -hE 'RaiseError\(' "$root"/runtime/*.cpp "$root"/runtime/number/*.cpp "$root"/selector/*.cpp | grep -v 'void RaiseError' |
        grep -oE 'RaiseError\([^;]*\)' | grep -oE 'error::[A-Za-z]+|\b[0-9]+\b' | LC_ALL=C sort -u | while read -r name; do
        number=$name
        case $name in error::*)
            number=$(sed -n "s/.*constexpr std::uint8_t ${name#error::} = \\([0-9]*\\);.*/\\1/p" "$report_h") ;;
        esac
        printf '%s (%d)\n' "$(text_of "$(printf '0x10%02X' "$number")")" "$number"
    done
    grep -ohE 'RaiseFatal\([A-Za-z0-9]+\)' "$root"/runtime/*.cpp | sed 's/RaiseFatal(\(.*\))/\1/' |
        LC_ALL=C sort -u | while read -r name; do
        code=$(sed -n "s/.*constexpr MessageCode $name = \\(0x[0-9A-Fa-f]*\\);.*/\\1/p" "$report_h")
        text_of "$code"
    done
    sed -n 's/^[[:space:]]*\.ascii[[:space:]]*"\(.*\)".*/\1/p' "$root/platform/dos/startup.S" |
        sed 's/\\r//g; s/\\n//g; s/\$$//'
    text_of 0x8007
}
# missing_reports FILE: the reports that FILE does not name, its lines joined
# and blanks squeezed (so a message may wrap).
missing_reports() {
    local flat
    flat=$(tr '\r\n' '  ' <"$1" | tr -s ' ')
    reports | LC_ALL=C sort -u | while read -r report; do
        [ -n "$report" ] && [[ $flat != *"$report"* ]] && echo "$report"
    done
}

# --- cmake --install ------------------------------------------------------------

prefix=$scratch/prefix
# The build's install manifest is the user's record of their own install (the
# README's way to remove it): the installs here leave it as it was.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$scratch/manifest.saved"
restore_manifest() {
    if [ -f "$scratch/manifest.saved" ]; then cp -p "$scratch/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
}
trap 'restore_manifest; rm -rf "$scratch"' EXIT
install_log=$(cmake --install "$build" --prefix "$prefix" 2>&1)
installs_expected() {
    [ -n "$version" ] || { echo "no project version in CMakeLists.txt"; return 1; }
    [ -d "$prefix" ] || { echo "cmake --install made nothing: $install_log"; return 1; }
    same "installed files" "$host_files" "$(tree_files "$prefix")" || return 1
    local f
    for f in kav kavsh; do
        [ -x "$prefix/bin/$f" ] || { echo "bin/$f is not executable"; return 1; }
    done
    for f in kav.1 kavsh.1; do
        cmp -s "$prefix/share/man/man1/$f" "$root/man/$f" || { echo "$f is not man/$f"; return 1; }
    done
    for f in "${days[@]}"; do cmp -s "$prefix/share/doc/kav/examples/$f.bat" "$root/demo/$f.bat" || { echo "$f.bat differs"; return 1; }; done
    cmp -s "$prefix/share/doc/kav/copyright" "$root/debian/copyright" || { echo "copyright differs"; return 1; }
    same "the changelog's first entry" "kav ($version) unstable; urgency=medium" \
        "$(head -1 "$prefix/share/doc/kav/changelog")" || return 1
    same "kav.service's kav" "ExecStart=$prefix/bin/kav" "$(grep -m1 '^ExecStart=' "$prefix/share/systemd/user/kav.service")"
}
check "install: the prefix holds exactly kav, kavsh, the manual pages, the user units (naming the installed kav), the copyright, the changelog and the day files" installs_expected

# The location of a report, from the build's own kav: addr2line on the
# installed program gives the same function and line.
location=$(cd "$scratch" && COMSPEC=/nonexistent "$build/kav" </dev/null 2>/dev/null | sed -n 's/.* at address \([0-9A-F]\{4\}\):\([0-9A-F]\{4\}\).*/0x\1\2/p')
same_lines() {  # PROGRAM
    [ -n "$location" ] || { echo "the build's kav reported no location"; return 1; }
    local want got
    want=$(addr2line -f -C -e "$build/kav" "$location")
    got=$(addr2line -f -C -e "$1" "$location")
    [[ $want == RunSelector*selector.cpp:[0-9]* ]] || { echo "the build's kav: $location is [$want]"; return 1; }
    same "addr2line -e $1 $location" "$want" "$got"
}
check "install: addr2line on the installed kav names the function and line of a report's location" same_lines "$prefix/bin/kav"

# The installed kav links nothing that a user's machine lacks; kavsh, which reads no date,
# is linked statically and needs nothing at all.
only_libc() {
    local f needed
    needed=$(objdump -p "$prefix/bin/kav" 2>/dev/null | awk '$1 == "NEEDED" { print $2 }' | LC_ALL=C sort | xargs)
    [ -n "$needed" ] || { echo "kav: no shared libraries (a static kav ignores faketime)"; return 1; }
    for lib in $needed; do
        case $lib in libc.so.*|ld-linux*.so.*|libm.so.*) ;; *) echo "kav needs $lib"; return 1 ;; esac
    done
    objdump -p "$prefix/bin/kavsh" >/dev/null 2>&1 || { echo "kavsh is not an executable objdump reads"; return 1; }
    needed=$(objdump -p "$prefix/bin/kavsh" | awk '$1 == "NEEDED" { print $2 }' | xargs)
    [ -z "$needed" ] || { echo "kavsh needs $needed (it is linked statically)"; return 1; }
}
check "install: kav needs libc only, kavsh nothing" only_libc

# run_day KAV DIR DATE [env...]: the day line, today.bat and return code 0 of
# one run of KAV in DIR (holding the day files) at noon on DATE.
run_day() {
    local kav=$1 dir=$2 date=$3 day rc
    shift 3
    day=$(date -u -d "$date" +%w)
    rm -f "$dir/today.bat"
    (cd "$dir" && env "$@" faketime "$date 12:00:00" "$kav" >"$scratch/out.bin" 2>"$scratch/err.txt" </dev/null)
    rc=$?
    same "$date: return code" 0 "$rc" || return 1
    same "$date: first five bytes" "32 $((48 + day)) 32 13 10" "$(head -c 5 "$scratch/out.bin" | bytes /dev/stdin)" || return 1
    cmp -s "$dir/today.bat" "$dir/${days[$day]}.bat" ||
        { echo "$date: today.bat is not ${days[$day]}.bat: $(tr -d '\r' <"$dir/today.bat" 2>/dev/null | head -c 60)"; return 1; }
    [ ! -s "$scratch/err.txt" ] || { echo "$date: standard error: $(head -c 200 "$scratch/err.txt")"; return 1; }
}

# From a directory of its own, with the day files that the package installs.
elsewhere=$scratch/elsewhere/daily
mkdir -p "$elsewhere"
cp "$prefix"/share/doc/kav/examples/*.bat "$elsewhere/" 2>/dev/null
installed_runs() {
    local date
    for date in "${dates[@]}"; do
        run_day "$prefix/bin/kav" "$elsewhere" "$date" COMSPEC="$prefix/bin/kavsh" || return 1
    done
}
check "install: the installed kav copies each weekday's file from another directory (COMSPEC at the installed kavsh)" installed_runs

# With COMSPEC unset, \COMMAND.COM is the kavsh beside the kav that runs: a
# copy of the prefix elsewhere, whose kavsh leaves a mark, shows that it is
# that one and not the build's.
moved_prefix_runs() {
    local moved=$scratch/moved
    cp -a "$prefix" "$moved"
    mv "$moved/bin/kavsh" "$moved/bin/kavsh.real"
    printf '#!/bin/sh\necho "$@" >>"%s"\nexec "%s" "$@"\n' "$scratch/kavsh-used" "$moved/bin/kavsh.real" >"$moved/bin/kavsh"
    chmod +x "$moved/bin/kavsh"
    rm -f "$scratch/kavsh-used"
    run_day "$moved/bin/kav" "$elsewhere" 2026-12-22 -u COMSPEC || return 1
    same "the moved kavsh's command line" "/C copy tue.bat today.bat" "$(cat "$scratch/kavsh-used" 2>/dev/null)"
}
check "install: with COMSPEC unset, a moved prefix's kav runs the kavsh beside it" moved_prefix_runs

# The README's crontab line, run as cron runs it (sh -c, with only HOME and
# cron's PATH), against a copy installed with the README's own command. A good
# run copies the day's file and runs it, printing nothing; every run appends
# its date and output to kav.log. When kav fails, is not there, or the day's
# file is missing, yesterday's today.bat is not run and the line prints the
# end of the log (which cron mails).
readme_cron() {
    local line command install home=$scratch/cronhome out daily
    line=$(grep -m1 -E '^    ([^ ]+ +){5}.*kav.log' "$root/README.md")
    [ -n "$line" ] || { echo "no crontab line in README.md"; return 1; }
    command=$(sed -E 's/^ *([^ ]+ +){5}//' <<<"$line")
    install=$(grep -oE -m1 'cmake --install build/host --prefix [^`]*' "$root/README.md")
    [ -n "$install" ] || { echo "no install command in README.md"; return 1; }
    daily=$home/daily
    cron() {  # DATE
        env -i HOME="$home" PATH=/usr/bin:/bin "$root/tests/support/bin/faketime" "$1 00:05:00" /bin/sh -c "$command" 2>&1
    }
    # A today.bat left from yesterday, which leaves a mark when it runs.
    stale() { printf 'echo stale >>"%s"\n' "$daily/stale-ran" >"$daily/today.bat"; }
    stale_ran() { [ ! -e "$daily/stale-ran" ] || { echo "$1: yesterday's today.bat ran"; return 1; }; }
    mkdir -p "$daily"
    cp "$root"/demo/*.bat "$daily/"
    stale
    # With no kav on cron's PATH: not while the Debian package case below,
    # run by another checkout on this machine, has /usr/bin/kav installed.
    exec 8>>/tmp/kav-deb-lifecycle.lock
    flock -s 8
    if [ ! -e /usr/bin/kav ]; then
        out=$(cron 2026-12-21)
        [[ $out == *"kav: not found"* ]] || { echo "with no kav installed the line prints: [$out]"; return 1; }
        stale_ran "with no kav" || return 1
    fi
    exec 8>&-
    (cd "$root" && HOME=$home sh -c "${install/build\/host/$build}") >/dev/null || { echo "$install failed"; return 1; }
    [ -x "$home/.local/bin/kav" ] || { echo "$install installed no ~/.local/bin/kav"; return 1; }
    rm -f "$daily/kav.log"
    stale
    out=$(cron 2026-12-22)
    same "what the line prints after a good run" "" "$out" || return 1
    cmp -s "$daily/today.bat" "$daily/tue.bat" || { echo "today.bat is not tue.bat"; return 1; }
    same "kav.log after one run" "Tue Dec 22 00:05|32 50 32 13 10|Today is Tuesday." \
        "$(sed -n 1p "$daily/kav.log" | cut -c1-16)|$(sed -n 2p "$daily/kav.log" | head -c 5 | bytes /dev/stdin)|$(tail -n 1 "$daily/kav.log")" || return 1
    # Wednesday's file is missing: kav fails, today.bat (Tuesday's) is not run.
    mv "$daily/wed.bat" "$daily/wed.away"
    stale
    out=$(cron 2026-12-23)
    [[ $out == *wed.bat* ]] || { echo "a missing day file prints: [$out]"; return 1; }
    stale_ran "a missing day file" || return 1
    mv "$daily/wed.away" "$daily/wed.bat"
    grep -c '^Wed Dec 23 00:05' "$daily/kav.log" | grep -qx 1 ||
        { echo "kav.log has no entry dated 2026-12-23: $(cat "$daily/kav.log")"; return 1; }
    [ "$(grep -c 'Today is Tuesday' "$daily/kav.log")" = 1 ] || { echo "kav.log lost its earlier run"; return 1; }
    # kav fails (its kavsh is gone): nothing runs, and the report is printed.
    mv "$home/.local/bin/kavsh" "$home/.local/bin/kavsh.away"
    stale
    out=$(cron 2026-12-24)
    [[ $out == *"Illegal function call in module !KAV"* ]] || { echo "a failed run prints: [$out]"; return 1; }
    stale_ran "a failing kav" || return 1
    mv "$home/.local/bin/kavsh.away" "$home/.local/bin/kavsh"
}
[ -e /usr/bin/kav ] && skip "README: the crontab line with no kav installed" "a kav is installed in /usr/bin on this machine"
check "README: the crontab line under cron's environment: the day's commands run after the README's install; a missing kav, day file or kavsh prints why and runs nothing stale; kav.log dates each run" readme_cron

# The systemd user units, installed with the README's own command. They are
# verified by systemd-analyze, and kav.service is run as systemd runs a oneshot
# service (its ExecStartPre, then its ExecStart lines in order, stopping at the
# first that fails, in its WorkingDirectory, input from /dev/null, output
# appended where StandardOutput says, in the user manager's bare environment;
# %h is the home directory): the day's commands run, a missed day is run at the
# next start with that day's date, and a missing day file or a failing kav runs
# nothing of yesterday's.
sdhome=$scratch/sdhome
units=$sdhome/.local/share/systemd/user
sd_install() {
    local install
    install=$(grep -oE -m1 'cmake --install build/host --prefix [^`]*' "$root/README.md")
    mkdir -p "$sdhome/daily"
    cp "$root"/demo/*.bat "$sdhome/daily/"
    (cd "$root" && HOME=$sdhome sh -c "${install/build\/host/$build}") >/dev/null 2>&1
}
sd_install
# run_service DATE: kav.service run at DATE; its status is the failing line's.
run_service() {
    local unit=$units/kav.service line key value dir="" out="" cond="" cmd status
    local -a pre=() start=()
    [ -f "$unit" ] || { echo "no $unit"; return 99; }
    while IFS= read -r line; do
        [[ $line =~ ^([A-Za-z]+)=(.*)$ ]] || continue
        key=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]//%h/$sdhome}
        case $key in
            WorkingDirectory) dir=$value ;;
            StandardOutput) out=$value ;;
            StandardInput) [ "$value" = null ] || { echo "StandardInput=$value"; return 99; } ;;
            StandardError) [ "$value" = inherit ] || { echo "StandardError=$value"; return 99; } ;;
            Type) [ "$value" = oneshot ] || { echo "Type=$value"; return 99; } ;;
            ConditionPathIsDirectory) cond=$value ;;
            ExecStartPre) pre+=("$value") ;;
            ExecStart) start+=("$value") ;;
        esac
    done <"$unit"
    [[ $out == append:/* ]] || { echo "StandardOutput=$out, not append:FILE"; return 99; }
    [ -z "$cond" ] || [ -d "$cond" ] || return 0
    for cmd in "${pre[@]}" "${start[@]}"; do
        read -ra argv <<<"$cmd"
        (cd "$dir" && env -i HOME="$sdhome" PATH=/usr/bin:/bin "$root/tests/support/bin/faketime" "$1" "${argv[@]}" \
            </dev/null >>"${out#append:}" 2>&1)
        status=$?
        [ "$status" -eq 0 ] || return "$status"
    done
}
sd_units() {
    [ -f "$units/kav.timer" ] && [ -f "$units/kav.service" ] || { echo "no units in $units: $(ls -R "$sdhome/.local" 2>&1 | head -20)"; return 1; }
    local block
    block=$(sed -n '/^### On Linux/,/^###/p' "$root/README.md" | grep -E '^    systemctl ')
    same "the README's commands that enable the timer" "    systemctl --user daemon-reload
    systemctl --user enable --now kav.timer" "$block" || return 1
    grep -qx 'Persistent=true' "$units/kav.timer" || { echo "kav.timer is not Persistent=true"; return 1; }
    grep -qx 'WantedBy=timers.target' "$units/kav.timer" || { echo "kav.timer is not wanted by timers.target"; return 1; }
    local calendar
    calendar=$(sed -n 's/^OnCalendar=//p' "$units/kav.timer")
    if command -v systemd-analyze >/dev/null; then
        same "OnCalendar" "*-*-* 00:05:00" "$(systemd-analyze calendar "$calendar" 2>&1 | sed -n 's/^ *Normalized form: //p')" || return 1
        mkdir -p -m 700 "$sdhome/run"
        local out
        out=$(env -i HOME="$sdhome" XDG_RUNTIME_DIR="$sdhome/run" PATH="$sdhome/.local/bin:/usr/bin:/bin" \
              systemd-analyze --user verify "$units/kav.timer" "$units/kav.service" 2>&1) ||
            { echo "systemd-analyze --user verify: $out"; return 1; }
    fi
}
command -v systemd-analyze >/dev/null || skip "systemd: systemd-analyze verify and calendar" "Debian package systemd"
check "systemd: the README's install puts kav.timer (daily at 00:05, Persistent=true) and kav.service where the user manager finds them; systemd-analyze verifies them; the README enables the timer with two commands" sd_units

sd_days() {
    local daily=$sdhome/daily log=$sdhome/daily/kav.log
    stale() { printf 'echo stale >>"%s"\n' "$daily/stale-ran" >"$daily/today.bat"; }
    stale_ran() { [ ! -e "$daily/stale-ran" ] || { echo "$1: yesterday's today.bat ran"; return 1; }; }
    rm -f "$log"
    stale
    run_service '2026-12-22 00:05:00' || { echo "Tuesday's run failed: $(cat "$log")"; return 1; }
    same "Tuesday's log" "Tue Dec 22 00:05|32 50 32 13 10|Today is Tuesday." \
        "$(sed -n 1p "$log" | cut -c1-16)|$(sed -n 2p "$log" | head -c 5 | bytes /dev/stdin)|$(tail -n 1 "$log")" || return 1
    stale_ran "Tuesday" || return 1
    # Off on Wednesday at 00:05; started on Thursday at 09:00, when the
    # persistent timer runs the missed day: Thursday's commands, never
    # Wednesday's or Tuesday's.
    run_service '2026-12-24 09:00:00' || { echo "the catch-up run failed: $(cat "$log")"; return 1; }
    same "the catch-up run's entry" "Thu Dec 24 09:00|32 52 32 13 10|Today is Thursday." \
        "$(grep -m1 '^Thu Dec 24' "$log" | cut -c1-16)|$(grep -A1 '^Thu Dec 24' "$log" | sed -n 2p | head -c 5 | bytes /dev/stdin)|$(tail -n 1 "$log")" || return 1
    # Friday's file is missing: kav fails, Thursday's today.bat does not run.
    mv "$daily/fri.bat" "$daily/fri.away"
    stale
    run_service '2026-12-25 00:05:00' && { echo "the run with no fri.bat succeeded"; return 1; }
    mv "$daily/fri.away" "$daily/fri.bat"
    stale_ran "a missing day file" || return 1
    grep -q 'fri.bat' "$log" || { echo "the log does not say fri.bat is missing: $(tail -3 "$log")"; return 1; }
    # kav fails (its kavsh is gone): nothing of the day runs.
    mv "$sdhome/.local/bin/kavsh" "$sdhome/.local/bin/kavsh.away"
    stale
    run_service '2026-12-26 00:05:00' && { echo "the run with no kavsh succeeded"; return 1; }
    mv "$sdhome/.local/bin/kavsh.away" "$sdhome/.local/bin/kavsh"
    stale_ran "a failing kav" || return 1
    same "dated entries in the log" 4 "$(grep -cE '^(Tue|Thu|Fri|Sat) Dec 2[2456] ' "$log")"
}
check "systemd: kav.service as written runs the day's commands, a missed day's catch-up runs that day's, a missing day file or a failing kav runs nothing stale; kav.log dates each run" sd_days

# The README's removal of a cmake --install (its lines after the timer's):
# nothing of it is left, no file and no folder it emptied.
readme_uninstall() {
    local remove home=$scratch/rmhome left
    remove=$(awk 'found && /^    / { sub(/^ +/, ""); print; seen = 1; next }
                  found && seen && !/^    / && !/^$/ { exit }
                  index($0, "`cmake --install` to `~/.local`") { found = 1 }' "$root/README.md" | grep -v '^systemctl ')
    [ -n "$remove" ] || { echo "no removal command for cmake --install in README.md"; return 1; }
    (cd "$root" && HOME=$home cmake --install "$build" --prefix "$home/.local") >/dev/null 2>&1
    [ -x "$home/.local/bin/kav" ] || { echo "nothing installed"; return 1; }
    (cd "$root" && HOME=$home sh -c "${remove//build\/host/$build}") || { echo "$remove failed"; return 1; }
    left=$(find "$home" -mindepth 1 2>/dev/null)
    [ -z "$left" ] || { echo "left after '$remove': $left"; return 1; }
}
check "README: removing a cmake --install as the README says leaves no file or folder behind" readme_uninstall

# --- the manual pages -------------------------------------------------------------

# man_renders PAGE SECTION...: groff's and man's warnings are empty, and the
# page has each SECTION heading.
man_renders() {
    local installed=$prefix/share/man/man1/$1 page=$root/man/$1 warnings text heading
    shift
    [ -f "$installed" ] || { echo "$installed was not installed"; return 1; }
    warnings=$(groff -man -ww -z -rCHECKSTYLE=3 "$page" 2>&1) || { echo "groff failed: $warnings"; return 1; }
    [ -z "$warnings" ] || { echo "groff: $warnings"; return 1; }
    warnings=$(groff -man -wall -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "groff -wall: $warnings"; return 1; }
    if command -v man >/dev/null; then
        text=$(MANWIDTH=80 man --warnings -l "$installed" 2>"$scratch/man.err") || { echo "man -l failed"; return 1; }
        [ ! -s "$scratch/man.err" ] || { echo "man -l: $(cat "$scratch/man.err")"; return 1; }
    else
        text=$(groff -man -Tutf8 "$page" 2>/dev/null)
    fi
    if command -v mandoc >/dev/null; then
        warnings=$(mandoc -T lint -W warning "$page" 2>&1)
        [ -z "$warnings" ] || { echo "mandoc: $warnings"; return 1; }
    fi
    for heading in "$@"; do
        grep -qx "$heading" <<<"$text" || { echo "no section $heading"; return 1; }
    done
}
check "man: kav.1 renders without warnings, with its sections" man_renders kav.1 \
    NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" DIAGNOSTICS EXAMPLES NOTES "SEE ALSO"
check "man: kavsh.1 renders without warnings, with its sections" man_renders kavsh.1 \
    NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS FILES "SEE ALSO"

man_names_reports() {
    local missing
    missing=$(missing_reports "$root/man/kav.1")
    [ -z "$missing" ] || { echo "kav.1 does not name: $(echo "$missing" | paste -sd '|')"; return 1; }
    [ "$(reports | grep -c .)" -ge 10 ] || { echo "too few reports found in the sources: $(reports | paste -sd '|')"; return 1; }
}
check "man: kav.1 names every report the program can raise, with its number" man_names_reports

# kavsh.1 names every message that kavsh (shell/) can write.
kavsh_messages() {
    local said missing="" m
    said=$(grep -hoE 'Say\("[^"]*"' "$root"/shell/*.cpp | sed 's/Say("//; s/"$//; s/ - $//; s/^ *//')
    [ -n "$said" ] || { echo "no messages found in shell/"; return 1; }
    local flat
    flat=$(tr '\n' ' ' <"$root/man/kavsh.1" | sed 's/\\-/-/g' | tr -s ' ')
    while read -r m; do
        m=${m%: }
        [[ $flat == *"$m"* ]] || missing+="$m|"
    done <<<"$said"
    [ -z "$missing" ] || { echo "kavsh.1 does not name: $missing"; return 1; }
}
check "man: kavsh.1 names every message kavsh writes" kavsh_messages

# --- the Debian package -------------------------------------------------------------

# Built the Debian way, by dpkg-buildpackage from a copy of the sources (it
# writes the packages beside the source directory).
arch=$(dpkg --print-architecture 2>/dev/null)
debdir=$scratch/deb
debsrc=$debdir/kav-$version
deb="" dbgsym=""
if ! command -v dpkg-buildpackage >/dev/null || ! command -v dh >/dev/null; then
    skip "the Debian package" "debhelper is not installed (Debian package debhelper)"
else
    mkdir -p "$debsrc"
    tar -C "$root" --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -C "$debsrc" -xf -
    (cd "$debsrc" && dpkg-buildpackage -b -us -uc) >"$scratch/dpkg-buildpackage.log" 2>&1
    [ -f "$debdir/kav_${version}_$arch.deb" ] && deb=$debdir/kav_${version}_$arch.deb
    [ -f "$debdir/kav-dbgsym_${version}_$arch.deb" ] && dbgsym=$debdir/kav-dbgsym_${version}_$arch.deb
    debtree=$scratch/debtree
    [ -n "$deb" ] && dpkg-deb -x "$deb" "$debtree"
    deb_files=$( { cat <<<"$deb_files"; echo usr/share/lintian/overrides/kav; } | LC_ALL=C sort)
fi
no_deb() { echo "dpkg-buildpackage made no kav_${version}_$arch.deb: $(tail -5 "$scratch/dpkg-buildpackage.log" 2>/dev/null)"; return 1; }
# build_id FILE: the program's GNU build ID, in hexadecimal.
build_id() { readelf -n "$1" 2>/dev/null | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p'; }

deb_made() {
    [ -n "$deb" ] || no_deb || return 1
    same "package contents" "$deb_files" \
        "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort)" || return 1
    dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | grep -vE '^(d|-)r[-w]xr-xr-x root/root |^-rw-r--r-- root/root ' &&
        { echo "entries not owned by root or with unusual modes"; return 1; }
    dpkg-deb -c "$deb" | grep -E '^-rwx' | awk '{ print $6 }' | sed 's|^\./||' | LC_ALL=C sort | xargs |
        grep -qx "usr/bin/kav usr/bin/kavsh" || { echo "executables are not exactly kav and kavsh"; return 1; }
    local f id
    for f in kav kavsh; do
        readelf -W -S "$debtree/usr/bin/$f" | grep -qE '\.symtab|\.debug_' && { echo "usr/bin/$f is not stripped"; return 1; }
        id=$(build_id "$debtree/usr/bin/$f")
        [ -n "$id" ] || { echo "usr/bin/$f has no build ID"; return 1; }
        [ -n "$dbgsym" ] || { echo "no kav-dbgsym_${version}_$arch.deb"; return 1; }
        dpkg-deb -c "$dbgsym" | grep -q " \./usr/lib/debug/\.build-id/${id:0:2}/${id:2}\.debug$" ||
            { echo "kav-dbgsym holds no debug file for usr/bin/$f (build ID $id)"; return 1; }
    done
    dpkg-deb -c "$dbgsym" | grep -q '\.debug$' || return 1
}
check "deb: dpkg-buildpackage -b -us -uc makes kav_${version}_ARCH.deb with the installed files under usr/, stripped, and kav-dbgsym with their debug files" deb_made

deb_control() {
    [ -n "$deb" ] || no_deb || return 1
    same Package kav "$(dpkg-deb -f "$deb" Package)" || return 1
    same Version "$version" "$(dpkg-deb -f "$deb" Version)" || return 1
    same Architecture "$arch" "$(dpkg-deb -f "$deb" Architecture)" || return 1
    local depends maintainer description
    depends=$(dpkg-deb -f "$deb" Depends)
    # libc, and the helper of the units' maintainer scripts.
    [[ $depends =~ ^libc6\ \(\>=\ [0-9][0-9.]*\)(,\ init-system-helpers\ \(\>=\ [0-9][0-9.]*\))?$ ]] ||
        { echo "Depends is more than libc6: [$depends]"; return 1; }
    maintainer=$(dpkg-deb -f "$deb" Maintainer)
    [[ $maintainer =~ ^[^\<\>]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] || { echo "Maintainer is not 'name <address>': [$maintainer]"; return 1; }
    description=$(dpkg-deb -f "$deb" Description)
    [ "$(grep -c . <<<"$description")" -ge 3 ] || { echo "Description has no long part: [$description]"; return 1; }
    [[ $(head -1 <<<"$description") == *today.bat* ]] || { echo "summary does not say what kav does: $(head -1 <<<"$description")"; return 1; }
    [ -z "$(dpkg-deb -f "$deb" Pre-Depends Recommends Conflicts)" ] || { echo "unexpected relations"; return 1; }
}
check "deb: control says kav, the project version, this architecture, Depends on libc6 alone (and the units' helper)" deb_control

# The distribution's build flags reached the programs: hardening-check finds
# every feature (but control-flow protection, which needs the distribution's
# own static libraries built with it), and no build path is left inside.
deb_hardened() {
    [ -n "$deb" ] || no_deb || return 1
    command -v hardening-check >/dev/null || { echo "hardening-check is not installed (Debian package devscripts)"; return 1; }
    local f out skip id
    for f in kav kavsh; do
        # kavsh is static: its stack protector is seen in its symbols, which
        # are in kav-dbgsym's debug file, not in the stripped program.
        skip=()
        if [ "$f" = kavsh ]; then
            skip=(--nostackprotector)
            id=$(build_id "$debtree/usr/bin/$f")
            mkdir -p "$scratch/dbgtree" && dpkg-deb -x "$dbgsym" "$scratch/dbgtree"
            readelf -W -s "$scratch/dbgtree/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" 2>/dev/null | grep -q ' __stack_chk_fail$' ||
                { echo "kavsh has no stack protector (no __stack_chk_fail in its debug symbols)"; return 1; }
        fi
        out=$(hardening-check --nocfprotection "${skip[@]}" "$debtree/usr/bin/$f" 2>&1) || { echo "hardening-check: $out"; return 1; }
        LC_ALL=C grep -qaF "$debdir" "$debtree/usr/bin/$f" && { echo "usr/bin/$f holds the build path $debdir"; return 1; }
    done
    grep -q -- '-fstack-protector-strong' "$scratch/dpkg-buildpackage.log" || { echo "the build did not use the distribution's flags"; return 1; }
}
check "deb: hardening-check passes kav and kavsh, and neither holds a build path" deb_hardened

# lintian, Debian's own checker: no error and no warning on both packages;
# an override that the package carries gives its reason on the lines above it.
deb_lintian() {
    [ -n "$deb" ] || no_deb || return 1
    command -v lintian >/dev/null || { echo "lintian is not installed (Debian package lintian)"; return 1; }
    local out overrides reasonless
    out=$(lintian --fail-on error,warning "$debdir/kav_${version}_$arch.changes" 2>&1 | grep -v '^running with root privileges')
    [ -z "$out" ] || { echo "lintian: $out"; return 1; }
    for overrides in "$root"/debian/*lintian-overrides; do
        [ -f "$overrides" ] || continue
        reasonless=$(awk '/^#/ { reason = 1; next } /^[^#[:space:]]/ { if (!reason) print; reason = 0 }' "$overrides")
        [ -z "$reasonless" ] || { echo "overrides without a reason: $reasonless"; return 1; }
    done
}
check "deb: lintian finds no error and no warning in kav and kav-dbgsym; every override gives its reason" deb_lintian

# Installed with dpkg, run by an unprivileged user, removed and purged:
# nothing of it is left. All of it in a throwaway root, a copy-on-write view
# of this machine's / (an overlay in a mount namespace of its own, its upper
# layer on a tmpfs that ends with the namespace), so that the machine itself
# is never changed, whatever the case finds; a kav already installed here is
# purged in the throwaway root first. Only as root.
# in_throwaway_root SCRIPT: bash runs SCRIPT as root chrooted into such a
# root, with /dev, /proc and /sys, the source tree and the scratch directory
# bound in.
in_throwaway_root() {
    local top=$scratch/throwaway
    mkdir -p "$top"
    unshare --mount --propagation private bash -c '
        top=$1 tree=$2 work=$3 script=$4
        mount -t tmpfs -o mode=0755 kav-throwaway "$top" &&
        mkdir "$top/upper" "$top/work" "$top/root" &&
        mount -t overlay kav-throwaway -o lowerdir=/,upperdir="$top/upper",workdir="$top/work" "$top/root" || exit 125
        for d in /dev /proc /sys; do mount --rbind "$d" "$top/root$d" || exit 125; done
        for d in "$tree" "$work"; do mkdir -p "$top/root$d" && mount --bind "$d" "$top/root$d" || exit 125; done
        exec chroot "$top/root" bash -c "$script"' sh "$top" "$root" "$scratch" "$1"
}
if [ -z "$deb" ]; then
    :
elif [ "$(id -u)" != 0 ]; then
    skip "deb: install, run, remove and purge in a throwaway root" "needs root"
elif ! in_throwaway_root 'test -d /proc/self && test -w /var/lib/dpkg' >/dev/null 2>&1; then
    skip "deb: install, run, remove and purge in a throwaway root" "no mount namespace with an overlay of / here"
else
    deb_lifecycle() {
        local files out home user=nobody loc want
        dpkg -P kav-dbgsym kav >/dev/null 2>&1
        out=$(dpkg -i "$deb" "$dbgsym" 2>&1) || { echo "dpkg -i: $out"; return 1; }
        same "status" "install ok installed" "$(dpkg-query -W -f='${Status}' kav 2>&1)" || return 1
        # The timer is each user's to enable: the package enables it for no one.
        ls /etc/systemd/user/*.wants/kav.* 2>/dev/null | grep -q . &&
            { echo "installing enabled the units: $(ls /etc/systemd/user/*.wants/kav.*)"; return 1; }
        files=$(dpkg-query -L kav kav-dbgsym | while read -r p; do [ -d "$p" ] || echo "$p"; done | LC_ALL=C sort)
        same "dpkg -L kav" "$(sed 's|^|/|' <<<"$deb_files")" \
            "$(dpkg-query -L kav | while read -r p; do [ -d "$p" ] || echo "$p"; done | LC_ALL=C sort)" || return 1
        # An unprivileged user's directory, with the installed day files.
        home=$(mktemp -d /tmp/kav-user.XXXXXX)
        chmod 755 "$home"
        mkdir "$home/daily" && cp /usr/share/doc/kav/examples/*.bat "$home/daily/" && chown -R "$user" "$home/daily"
        as_user() { setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env -i HOME="$home" PATH=/usr/bin:/bin "$@"; }
        out=$(cd "$home/daily" && as_user "$root/tests/support/bin/faketime" '2026-12-22 12:00:00' kav </dev/null 2>"$scratch/user.err")
        same "the user's run" "32 50 32 13 10" "$(head -c 5 <<<"$out" | bytes /dev/stdin)" || { rm -rf "$home"; return 1; }
        cmp -s "$home/daily/today.bat" "$home/daily/tue.bat" || { echo "today.bat is not tue.bat"; rm -rf "$home"; return 1; }
        same "today.bat's owner" "$user" "$(stat -c %U "$home/daily/today.bat")" || { rm -rf "$home"; return 1; }
        # kav(1)'s dry-run example, as the manual shows it.
        out=$(cd "$home/daily" && as_user "$root/tests/support/bin/faketime" '2026-12-22 12:00:00' kav --dry-run </dev/null 2>/dev/null | tr -d '\r' | sed 's/ *$//')
        same "kav --dry-run" "$(sed -n '/kav \\-\\-dry\\-run$/,/^\.EE/p' "$root/man/kav.1" | sed '1d;$d')" "$out" || { rm -rf "$home"; return 1; }
        # A report's location, named through kav-dbgsym's debug file.
        loc=$(cd "$home/daily" && as_user env COMSPEC=/nonexistent /usr/bin/kav </dev/null 2>/dev/null |
              sed -n 's/.* at address \([0-9A-F]\{4\}\):\([0-9A-F]\{4\}\).*/0x\1\2/p')
        rm -rf "$home"
        want=$(addr2line -f -C -e /usr/bin/kav "$loc" 2>&1)
        [[ $want == RunSelector*selector.cpp:[0-9]* ]] || { echo "addr2line -e /usr/bin/kav $loc: [$want]"; return 1; }
        MANWIDTH=80 man kav 2>/dev/null | grep -q "^NAME" || { echo "man kav does not render"; return 1; }
        if command -v systemd-analyze >/dev/null; then
            local run
            run=$(mktemp -d /tmp/kav-run.XXXXXX)
            out=$(env -i HOME=/tmp XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin \
                  systemd-analyze --user verify /usr/lib/systemd/user/kav.timer /usr/lib/systemd/user/kav.service 2>&1) ||
                { rm -rf "$run"; echo "systemd-analyze --user verify: $out"; return 1; }
            rm -rf "$run"
        fi
        out=$(dpkg -r kav-dbgsym kav 2>&1) || { echo "dpkg -r: $out"; return 1; }
        out=$(dpkg -P kav 2>&1) || { echo "dpkg -P: $out"; return 1; }
        local left
        left=$(while read -r p; do [ -e "$p" ] && echo "$p"; done <<<"$files")
        [ -z "$left" ] || { echo "left after purge: $left"; return 1; }
        dpkg-query -W -f='${Status}' kav 2>/dev/null | grep -q . && [ "$(dpkg-query -W -f='${Status}' kav 2>/dev/null)" != "unknown ok not-installed" ] &&
            { echo "dpkg still knows kav: $(dpkg-query -W -f='${Status}' kav)"; return 1; }
        ls /var/lib/systemd/deb-systemd-user-helper-enabled/kav.* 2>/dev/null | grep -q . &&
            { echo "the units' state is left: $(ls /var/lib/systemd/deb-systemd-user-helper-enabled/kav.*)"; return 1; }
        ls /var/lib/dpkg/info/kav.* /var/lib/dpkg/info/kav-dbgsym.* 2>/dev/null | grep -q . &&
            { echo "left in dpkg's database: $(ls /var/lib/dpkg/info/kav.* /var/lib/dpkg/info/kav-dbgsym.* 2>/dev/null)"; return 1; }
        return 0
    }
    # The case in the throwaway root: what it uses of this suite goes with it.
    deb_lifecycle_thrown_away() {
        local out rc
        out=$(in_throwaway_root "$(declare -p deb dbgsym deb_files root scratch; declare -f same bytes deb_lifecycle); deb_lifecycle" 2>&1)
        rc=$?
        printf '%s' "$out"
        return "$rc"
    }
    # The machine after it: no kav package installed that was not before, none removed that was.
    machine_kav() { dpkg-query -W -f='${Package} ${Status}\n' kav kav-dbgsym 2>/dev/null; ls /usr/bin/kav /usr/bin/kavsh 2>/dev/null; }
    deb_lifecycle_kept_apart() {
        local before rc
        before=$(machine_kav)
        deb_lifecycle_thrown_away; rc=$?
        same "the machine's own kav packages and files" "$before" "$(machine_kav)" || return 1
        return "$rc"
    }
    check "deb: installed by dpkg in a throwaway root, run by an unprivileged user (addr2line names a report's line through kav-dbgsym), the units verified, removed and purged: nothing left, the machine unchanged" deb_lifecycle_kept_apart
fi

# --- the DOS package ---------------------------------------------------------------

dos_files="APPINFO/KAV.LSM
BIN/KAV.COM
DOC/KAV/FRI.BAT
DOC/KAV/KAV.TXT
DOC/KAV/LICENSE.TXT
DOC/KAV/MON.BAT
DOC/KAV/SAT.BAT
DOC/KAV/SUN.BAT
DOC/KAV/THU.BAT
DOC/KAV/TUE.BAT
DOC/KAV/WED.BAT
SOURCE/KAV/SOURCES.ZIP"

zip=$dos_build/kav.zip
if [ ! -f "$dos_build/KAV.COM" ]; then
    skip "the DOS package" "no $dos_build/KAV.COM (cmake --preset dos && cmake --build build/dos)"
elif [ ! -f "$zip" ]; then
    fail "dos: the dos build makes kav.zip" "no $zip: the dos build does not include cmake/dos-dist.cmake, or its dist target failed"
    skip "the other DOS package cases" "there is no kav.zip to look at"
else
    unzipped=$scratch/unzipped
    mkdir -p "$unzipped"
    unzip -q "$zip" -d "$unzipped" 2>/dev/null

    zip_names() {
        same "names in kav.zip" "$dos_files" "$(unzip -Z1 "$zip" | LC_ALL=C sort)" || return 1
        same "files of build/dos/dist" "$dos_files" "$(tree_files "$dos_build/dist")" || return 1
        local name part
        while read -r name; do
            IFS=/ read -ra parts <<<"$name"
            for part in "${parts[@]}"; do
                [[ $part =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]] || { echo "$name: $part is not an upper-case 8.3 name"; return 1; }
            done
        done < <(unzip -Z1 "$zip")
        cmp -s "$unzipped/BIN/KAV.COM" "$dos_build/KAV.COM" || { echo "BIN/KAV.COM is not the build's KAV.COM"; return 1; }
        local d
        for d in "${days[@]}"; do
            cmp -s <(tr -d '\r' <"$unzipped/DOC/KAV/${d^^}.BAT") <(tr -d '\r' <"$root/dist/days/$d.bat") ||
                { echo "${d^^}.BAT is not dist/days/$d.bat"; return 1; }
        done
    }
    check "dos: kav.zip and build/dos/dist hold exactly the FreeDOS layout, 8.3 upper-case names" zip_names

    # crlf_text FILE [COLUMNS]: every line ends with CR LF, nothing else is a
    # control character, and no line is longer than COLUMNS.
    crlf_text() {
        local file=$1 columns=${2:-}
        [ -s "$file" ] || { echo "$(basename "$file") is missing or empty"; return 1; }
        [ "$(tail -c 2 "$file" | bytes /dev/stdin)" = "13 10" ] || { echo "$(basename "$file") does not end with CR LF"; return 1; }
        local lf crlf
        lf=$(tr -cd '\n' <"$file" | wc -c)
        crlf=$(grep -c $'\r$' "$file")
        same "$(basename "$file"): lines ending in CR LF" "$lf" "$crlf" || return 1
        same "$(basename "$file"): carriage returns, one per line end" "$lf" "$(tr -cd '\r' <"$file" | wc -c)" || return 1
        LC_ALL=C grep -qn $'[^\r -~]' "$file" && { echo "$(basename "$file"): bytes other than printable ASCII: $(LC_ALL=C grep -n $'[^\r -~]' "$file" | head -1)"; return 1; }
        if [ -n "$columns" ]; then
            local long
            long=$(tr -d '\r' <"$file" | awk -v max="$columns" 'length($0) > max { print NR ": " length($0) " columns"; exit }')
            [ -z "$long" ] || { echo "$(basename "$file") line $long"; return 1; }
        fi
        return 0
    }
    dos_texts() {
        crlf_text "$unzipped/DOC/KAV/KAV.TXT" 80 || return 1
        crlf_text "$unzipped/APPINFO/KAV.LSM" 80 || return 1
        crlf_text "$unzipped/DOC/KAV/LICENSE.TXT" 80 || return 1
        local d
        for d in "${days[@]}"; do crlf_text "$unzipped/DOC/KAV/${d^^}.BAT" || return 1; done
    }
    check "dos: KAV.TXT, KAV.LSM and the day files have CR LF line ends and ASCII; KAV.TXT at most 80 columns" dos_texts

    lsm_fields() {
        local lsm=$unzipped/APPINFO/KAV.LSM lines
        [ -s "$lsm" ] || { echo "no KAV.LSM"; return 1; }
        mapfile -t lines < <(tr -d '\r' <"$lsm")
        same "first line" Begin3 "${lines[0]}" || return 1
        same "last line" End "${lines[${#lines[@]} - 1]}" || return 1
        local line key value
        declare -A field=()
        for line in "${lines[@]:1:${#lines[@]}-2}"; do
            [[ $line =~ ^([A-Za-z][A-Za-z-]*):\ +([^ ].*)$ ]] || { echo "not a 'key: value' line: [$line]"; return 1; }
            key=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
            [ -z "${field[$key]:-}" ] || { echo "$key given twice"; return 1; }
            field[$key]=$value
        done
        for key in Title Version Entered-date Description Keywords Author Maintained-by Platforms Copying-policy; do
            [ -n "${field[$key]:-}" ] || { echo "no $key field"; return 1; }
        done
        same Title KAV "${field[Title]}" || return 1
        same Version "$version" "${field[Version]}" || return 1
        [[ ${field[Entered-date]} =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] && date -d "${field[Entered-date]}" >/dev/null 2>&1 ||
            { echo "Entered-date is not YYYY-MM-DD: ${field[Entered-date]}"; return 1; }
        [[ ${field[Description]} == *TODAY.BAT* ]] || { echo "Description does not say what KAV does"; return 1; }
        [[ ${field[Platforms]} == *DOS* ]] || { echo "Platforms does not name DOS"; return 1; }
        # The release's date, the changelog's, not the build's.
        same Entered-date "$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$root/debian/changelog" | head -1)" +%F)" \
            "${field[Entered-date]}" || return 1
        [[ ${field[Copying-policy]} == *Apache*2.0* ]] || { echo "Copying-policy is not the Apache License 2.0: ${field[Copying-policy]}"; return 1; }
    }
    check "dos: KAV.LSM is Begin3, key: value lines with the usual fields, End; the release's Entered-date, the Apache licence" lsm_fields

    # The licence's text, Debian's copy, and the sources: every file of the
    # repository (when it is a git checkout), byte for byte.
    dos_licence_sources() {
        cmp -s <(tr -d '\r' <"$unzipped/DOC/KAV/LICENSE.TXT") /usr/share/common-licenses/Apache-2.0 ||
            { echo "DOC/KAV/LICENSE.TXT is not /usr/share/common-licenses/Apache-2.0"; return 1; }
        local sources=$scratch/sources listed
        mkdir -p "$sources"
        unzip -q "$unzipped/SOURCE/KAV/SOURCES.ZIP" -d "$sources" || { echo "SOURCES.ZIP does not unzip"; return 1; }
        listed=$(tree_files "$sources")
        for f in CMakeLists.txt selector/selector.cpp platform/dos/usage.cpp cmake/dos.cmake debian/rules LICENSE; do
            grep -qx "$f" <<<"$listed" || { echo "SOURCES.ZIP has no $f"; return 1; }
        done
        if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
            local differ
            differ=$(diff <(git -C "$root" ls-files | LC_ALL=C sort) <(cat <<<"$listed") | grep '^[<>]')
            [ -z "$differ" ] || { echo "SOURCES.ZIP differs from git ls-files (< missing, > extra): $differ"; return 1; }
        fi
        while read -r f; do
            cmp -s "$sources/$f" "$root/$f" || { echo "SOURCES.ZIP's $f differs from the repository's (an old build? cmake --build $dos_build)"; return 1; }
        done <<<"$listed"
    }
    check "dos: kav.zip carries the Apache License 2.0 (Debian's text) and, in SOURCE/KAV/SOURCES.ZIP, the sources" dos_licence_sources

    kav_txt_content() {
        local txt=$unzipped/DOC/KAV/KAV.TXT missing flat
        [ -s "$txt" ] || { echo "no KAV.TXT"; return 1; }
        missing=$(missing_reports "$txt")
        [ -z "$missing" ] || { echo "KAV.TXT does not name: $(echo "$missing" | paste -sd '|')"; return 1; }
        flat=$(tr '\r\n' '  ' <"$txt" | tr -s ' ')
        local needed
        for needed in "DOS 2.10 or later" "386 or later" "No coprocessor is needed" COMSPEC "\\COMMAND.COM" NO87 \
            ERRORLEVEL "CALL TODAY.BAT" SUN.BAT SAT.BAT; do
            [[ $flat == *"$needed"* ]] || { echo "KAV.TXT does not say '$needed'"; return 1; }
        done
    }
    check "dos: KAV.TXT names what KAV needs, its environment, ERRORLEVEL and every report" kav_txt_content

    if ! command -v dosbox >/dev/null || ! command -v faketime >/dev/null; then
        skip "the DOS package in DOSBox" "dosbox or faketime is not installed"
    else
        # KAV.COM from the zip, on the zip's own day files, through the launcher.
        zip_runs_in_dosbox() {
            [ -f "$unzipped/BIN/KAV.COM" ] || { echo "no BIN/KAV.COM in the zip"; return 1; }
            local daydir=$scratch/dosdays date day out rc
            mkdir -p "$daydir"
            cp "$unzipped"/DOC/KAV/*.BAT "$daydir/"
            for date in "${dates[@]}"; do
                day=$(date -u -d "$date" +%w)
                rm -f "$daydir/TODAY.BAT" "$daydir/today.bat"
                out=$(KAV_COM=$unzipped/BIN/KAV.COM "$root/tools/kav-dosbox" --batch --date "$date" "$daydir" 2>"$scratch/kd.err" | od -An -v -tu1 | tr -s ' \n' ' ')
                rc=${PIPESTATUS[0]}
                same "$date: KAV's ERRORLEVEL" 0 "$rc" || { cat "$scratch/kd.err"; return 1; }
                [[ $out == " 32 $((48 + day)) 32 13 10 "* ]] || { echo "$date: KAV wrote [$out]"; return 1; }
                cmp -s "$daydir/TODAY.BAT" "$daydir/${days[$day]^^}.BAT" ||
                    { echo "$date: TODAY.BAT is not ${days[$day]^^}.BAT: $(ls "$daydir")"; return 1; }
            done
        }
        check "dos: KAV.COM from kav.zip copies each weekday's file in headless DOSBox (tools/kav-dosbox --batch)" zip_runs_in_dosbox

        # The launcher passes on the program's ERRORLEVEL: a three-instruction
        # .COM that ends with a given return code stands in for KAV.COM.
        launcher_errorlevel() {
            local code got daydir=$scratch/rcdays
            mkdir -p "$daydir"
            for code in 0 5 7 128 255; do
                printf "\\xB8\\x$(printf '%02x' "$code")\\x4C\\xCD\\x21" >"$scratch/RC.COM"
                KAV_COM=$scratch/RC.COM "$root/tools/kav-dosbox" --batch "$daydir" >/dev/null 2>&1
                got=$?
                same "ERRORLEVEL $code" "$code" "$got" || return 1
            done
        }
        check "dos: tools/kav-dosbox --batch exits with the program's ERRORLEVEL" launcher_errorlevel

        # Without a display the launcher does not start DOSBox (which would
        # draw into the terminal until killed): it says so and names --batch.
        launcher_no_display() {
            local out rc daydir=$scratch/nodisplay
            mkdir -p "$daydir"
            out=$(env -u DISPLAY -u WAYLAND_DISPLAY KAV_COM=$unzipped/BIN/KAV.COM timeout 20 "$root/tools/kav-dosbox" "$daydir" 2>&1)
            rc=$?
            same "return code" 2 "$rc" || return 1
            [[ $out == *"no display"*"--batch"* ]] || { echo "it says: [$out]"; return 1; }
        }
        check "dos: tools/kav-dosbox without a display says so and suggests --batch" launcher_no_display

        # The README's "Running KAV.COM in DOSBox by hand", as written, from the
        # top of the repository, twice (the window line needs a display and is
        # left out): OUT.TXT and TODAY.BAT where the README says.
        readme_dosbox() {
            local recipe=$scratch/recipe.sh run out day
            sed -n '/^### Running KAV.COM in DOSBox by hand/,/^##/{/^##/!p}' "$root/README.md" | sed -n 's/^    //p' |
                grep -v '"KAV" -c "TYPE TODAY.BAT"' >"$recipe"
            grep -q 'KAV > OUT.TXT' "$recipe" || { echo "no headless run in the README section"; return 1; }
            printf 'echo "day=$day"\n' >>"$recipe"
            for run in 1 2; do
                out=$(cd "$root" && TMPDIR=$scratch bash -e "$recipe" 2>&1) || { echo "run $run: $(tail -5 <<<"$out")"; return 1; }
                day=$(sed -n 's/^day=//p' <<<"$out")
                [ -n "$day" ] && [ -d "$day" ] || { echo "run $run: no day directory"; return 1; }
                same "run $run: OUT.TXT's day line" "32 50 32 13 10" "$(head -c 5 "$day/OUT.TXT" | bytes /dev/stdin)" || return 1
                cmp -s "$day/TODAY.BAT" "$day/tue.bat" || { echo "run $run: TODAY.BAT is not tue.bat"; return 1; }
                [[ $out == *"Today is Tuesday."* ]] || { echo "run $run: the recipe does not show TODAY.BAT"; return 1; }
            done
        }
        check "README: running KAV.COM in DOSBox by hand works as written, twice" readme_dosbox
    fi
fi

summary
