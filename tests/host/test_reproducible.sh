#!/usr/bin/env bash
# Every package built twice, from two copies of the tree in different folders
# at different dates (the second build's clock three days and some hours on),
# each a clean configure and build: KAV.COM, the FreeDOS zip, the Windows zip
# and the Debian package must come out byte for byte the same.
# Usage: tests/host/test_reproducible.sh [BUILD_DIR]   (BUILD_DIR is not used: the
# suite makes its own builds, from the tree this script is in)
set -u
root=$(realpath "$(dirname "$0")/../..")
. "$root/tests/support/cases.sh"  # pass, fail, skip, summary, faketime on the PATH
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for need in "i686-linux-gnu-g++:g++-i686-linux-gnu" "x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64" \
            "dpkg-buildpackage:dpkg-dev" "dh:debhelper" "zip:zip"; do
  command -v "${need%%:*}" >/dev/null || { skip "reproducible packages" "needs package ${need#*:}"; summary; exit; }
done

# The tree as the repository has it, with what is not yet committed, without builds.
copy() {  # DEST
  mkdir -p "$1"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | grep -zv '^build/' |
     xargs -0 cp --parents -t "$1" 2>/dev/null)
}
# build DIR [CLOCK]: the DOS and Windows builds and the Debian package in DIR,
# with faketime's clock at CLOCK when given; the log in DIR.log.
build_all() {
  local dir=$1 run=()
  [ $# -gt 1 ] && run=(faketime "$2")
  (
    cd "$dir" &&
      "${run[@]}" cmake --preset dos && "${run[@]}" cmake --build build/dos -j 4 &&
      "${run[@]}" cmake --preset win && "${run[@]}" cmake --build build/win -j 4 &&
      "${run[@]}" dpkg-buildpackage -b -us -uc
  ) >"$dir.log" 2>&1
}

a=$scratch/one/kav
b=$scratch/another/folder/deeper/kav
copy "$a"
copy "$b"
later=$(date -u -d "+3 days +5 hours" "+%Y-%m-%d %H:%M:%S")
build_all "$a" & first=$!
build_all "$b" "$later" & second=$!
wait "$first"; rc_a=$?
wait "$second"; rc_b=$?
[ $rc_a -eq 0 ] || { fail "the first build"; tail -30 "$a.log"; }
[ $rc_b -eq 0 ] || { fail "the second build (at $later)"; tail -30 "$b.log"; }

arch=$(dpkg --print-architecture)
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$root/debian/changelog")
for package in build/dos/KAV.COM build/dos/kav.zip "build/win/kav-${version%%-*}-win64.zip" \
               "../kav_${version}_${arch}.deb" "../kav-dbgsym_${version}_${arch}.deb"; do
  one=$a/$package another=$b/$package
  if [ ! -s "$one" ] || [ ! -s "$another" ]; then
    fail "$(basename "$package"): not made by both builds"
  elif cmp -s "$one" "$another"; then
    pass "$(basename "$package"): the same bytes from $(dirname "${a#"$scratch"/}") and $(dirname "${b#"$scratch"/}") at $later"
  else
    fail "$(basename "$package"): the two builds differ: $(cmp "$one" "$another" | head -1)"
    case $package in *.zip) diff <(TZ=UTC0 unzip -Zl "$one") <(TZ=UTC0 unzip -Zl "$another") | head -10 ;; esac
  fi
done

# The zips' entries carry the date of the latest changelog entry, in UTC (a
# zip holds even seconds).
changed=$(sed -n 's/^ -- .*>  //p' "$root/debian/changelog" | head -1)
stamp=$(date -u -d "$changed" "+%Y%m%d.%H%M")$(printf %02d $((10#$(date -u -d "$changed" +%S) / 2 * 2)))
for zip in build/dos/kav.zip "build/win/kav-${version%%-*}-win64.zip"; do
  [ -s "$a/$zip" ] || continue
  dates=$(TZ=UTC0 unzip -Z -T "$a/$zip" | awk 'NF >= 8 && $1 ~ /^[-d]/ {print $7}' | sort -u | paste -sd' ')
  if [ "$dates" = "$stamp" ]; then
    pass "$(basename "$zip"): every entry dated $stamp (the latest changelog entry)"
  else
    fail "$(basename "$zip"): entries dated [$dates], not $stamp"
  fi
done
summary
