#!/usr/bin/env bash
# kav on a real terminal: runs in an 80x25 tmux pane, read back with
# capture-pane and compared with what the console rules prescribe (the
# bottom row never written, one scroll per line end on row 24, the column
# rules), and the terminal checked to be usable afterwards: cursor visible,
# scroll region reset, terminal settings as before, also after Ctrl-C and
# other signals. Then kav in the background of a shell with job control,
# NO87 text full of terminal controls, terminals of more than 255 rows or
# columns, Ctrl-Z while kav holds the terminal, and type-ahead that must
# reach the shell. Then terminals played on a pty: keys typed at chosen
# moments, compared with what the next program reads without kav; answers
# that come late or never; TERM=dumb; a 0x0 terminal; one ttyname cannot name.
# Usage: tests/term/test_term.sh BUILD_DIR   (holding kav and kavsh)
set -u
build=$(realpath "${1:-build/host}")
kav=$build/kav
kavsh=$build/kavsh
demo=$(realpath "$(dirname "$0")/../../demo")
. "$(dirname "$0")/../support/cases.sh"  # pass, fail, skip, summary, faketime

if ! command -v tmux >/dev/null; then
  skip "kav on a terminal" "tmux is not installed (Debian package tmux)"
  summary
  exit
fi
if [ ! -x "$kav" ] || [ ! -x "$kavsh" ]; then
  fail "no kav and kavsh in $build"
  summary
  exit
fi

sock=kavtest$$
scratch=$(mktemp -d)
tm() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"; rm -rf "$scratch"' EXIT

# A fixed Tuesday when faketime is there; else today's day, read just before.
if command -v faketime >/dev/null; then
  clock=(faketime '2026-12-22 12:00:00'); day=2
else
  clock=(); day=$(date +%w)
fi
names=(sun mon tue wed thu fri sat)
copied='        1 file(s) copied.'

# waitfor and settled.
. "$(dirname "$0")/../support/panes.sh"

# start NAME SETUP AFTER [ENV...]: a session NAME whose pane, in a scratch
# copy of demo/, runs the shell text SETUP, then kav (with ENV and COMSPEC
# at kavsh unless ENV sets it) on the pane's terminal, then keeps kav's
# return code in $dir/rc and waits for $dir/go to run AFTER. kav's process
# id is kept in $dir/kav.pid, every byte the pane was sent in $dir/pane.log.
# The pane's shell leaves SIGINT and SIGQUIT to kav (a trap is reset in a
# child). Cases that send a signal from the terminal run kav on the real
# clock (with clock=()), with no date wrapper around it. These may be set
# for one case:
#   pane_size   "COLUMNS ROWS" of the pane (80 25)
#   pane_flags  the pane's shell's flags: -i (interactive: job control as
#               at a prompt), -m (job control only)
#   kav_tail    shell text after kav on its line ("& wait \$!", say)
#   kav_then    shell lines run after kav, before its return code is kept
#               (which is then the last command's)
pane_size="80 25" pane_flags="" kav_tail="" kav_then=""
start() {
  local name=$1 setup=$2 after=$3; shift 3
  dir=$scratch/$name
  mkdir -p "$dir/w"; cp "$demo"/*.bat "$dir/w/"
  printf '%s\n' "$setup" >"$dir/setup.sh"
  printf '%s\n' "$after" >"$dir/after.sh"
  {
    echo 'trap : INT QUIT'
    printf 'cd %q\n' "$dir/w"
    echo 'for i in $(seq 100); do [ -e ../piped ] && break; sleep 0.02; done'
    echo '. ../setup.sh'
    echo 'stty -g </dev/tty >../stty.before'
    printf '%q ' bash -c 'echo $$ >../kav.pid; exec "$@"' kav env COMSPEC="$kavsh" "$@" "${clock[@]}" "$kav"
    echo "$kav_tail"
    printf '%s\n' "$kav_then"
    echo 'echo $? >../rc.part; mv ../rc.part ../rc'
    echo 'stty -g </dev/tty >../stty.after'
    echo 'for i in $(seq 400); do [ -e ../go ] && break; sleep 0.05; done'
    echo '[ -e ../go ] && . ../after.sh'
    echo ': >../done'
    echo 'exec sleep 600'
  } >"$dir/pane.sh"
  local size=($pane_size)
  tm new-session -d -s "$name" -x "${size[0]}" -y "${size[1]}" "bash --norc --noprofile $pane_flags $(printf %q "$dir/pane.sh")"
  tm pipe-pane -t "$name" -o "cat >$(printf %q "$dir/pane.log")"
  : >"$dir/piped"
}
ended() { [ -e "$dir/rc" ]; }
# finish NAME: waits for kav's end; sets rc, screen (the pane's 25 rows) and
# cursor ("row column visible", from 0).
finish() {
  rc=none screen="" cursor=""
  waitfor 15 ended || return 1
  rc=$(cat "$dir/rc")
  screen=$(settled "$1")
  cursor=$(tm display -p -t "$1" '#{cursor_y} #{cursor_x} #{cursor_flag}')
}
# after NAME: runs the pane's AFTER text; sets screen2.
after_done() { [ -e "$dir/done" ]; }
after() {
  : >"$dir/go"
  waitfor 15 after_done || { screen2="(AFTER never ended)"; return 1; }
  screen2=$(settled "$1")
}
# rows LINE...: the 25 rows of a pane that shows LINE... from the top.
rows() {
  local i
  for ((i = 1; i <= 25; i++)); do
    if [ $i -le $# ]; then printf '%s\n' "${!i}"; else echo; fi
  done
}
same_screen() {  # label expected actual
  if [ "$2" = "$3" ]; then return 0; fi
  echo "     $1 differs (expected < > shown):"
  diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/       /' | head -20
  return 1
}
settings_kept() { [ -s "$dir/stty.before" ] && cmp -s "$dir/stty.before" "$dir/stty.after"; }
copied_today() { cmp -s "$dir/w/today.bat" "$dir/w/${names[$day]}.bat"; }

# After kav, 30 lines printed from the pane scroll all 25 rows, the bottom
# one included, only when the scroll region has been reset.
thirty='for i in $(seq -w 1 30); do echo "after $i"; done'
scrolled=()
for i in $(seq -w 7 30); do scrolled+=("after $i"); done
scrolled_screen=$(rows "${scrolled[@]}")

numbered=() ; for i in $(seq -w 1 24); do numbered+=("line $i"); done
fill_bottom='for i in $(seq -w 1 24); do echo "line $i"; done; printf BOTTOM'

tm new-session -d -s probe -x 80 -y 25 "exec sleep 600"
height=$(tm display -p -t probe '#{pane_height} #{pane_width}')
if [ "$height" != "25 80" ]; then
  fail "the pane is not 80x25 but '$height'"
  summary
  exit
fi

# --- The cursor on the bottom row: one scroll before the first item, the
# day line on row 24, its line end scrolls the rows above row 25, which keeps
# BOTTOM; kavsh's line end then leaves the cursor on row 25 (kav does not
# ask the terminal again after the command, when keys may be waiting).
start bottom "$fill_bottom" "$thirty"
finish bottom
expect=()
for i in $(seq -w 3 24); do expect+=("line $i"); done
expect+=("       $day" "$copied" "BOTTOM")
if [ "$rc" = 0 ] && same_screen screen "$(rows "${expect[@]}")" "$screen" && [ "$cursor" = "24 0 1" ] &&
   copied_today && settings_kept; then
  pass "cursor on the bottom row: rows 1-24 scroll, the day line in column 7 above, row 25 keeps its text"
else fail "cursor on the bottom row: rc $rc, cursor '$cursor'"; fi
after bottom
if same_screen "after 30 lines" "$scrolled_screen" "$screen2"; then
  pass "after kav the scroll region is reset: 30 lines scroll row 25 too"
else fail "scroll region after kav"; fi

# --- Row 24, the last row of the text area, with text on row 25: the day
# line overwrites three cells of row 24, its line end scrolls rows 1-24 only.
start row24 "$fill_bottom; printf '\\033[24;1H'" ":"
finish row24
expect=()
for i in $(seq -w 2 23); do expect+=("line $i"); done
expect+=(" $day e 24" "$copied" "BOTTOM")
if [ "$rc" = 0 ] && same_screen screen "$(rows "${expect[@]}")" "$screen" && [ "$cursor" = "24 0 1" ]; then
  pass "cursor on row 24: the line end scrolls rows 1-24 and leaves row 25"
else fail "cursor on row 24: rc $rc, cursor '$cursor'"; fi

# --- Column 79 of 80: " N " does not fit, the line is ended first.
x78=$(printf 'x%.0s' $(seq 78))
start col79 "printf 'a\\nb\\nc\\n$x78'" ":"
finish col79
if [ "$rc" = 0 ] && same_screen screen "$(rows a b c "$x78" " $day" "$copied")" "$screen" &&
   [ "$cursor" = "6 0 1" ]; then
  pass "cursor in column 79: the line ended first, \" $day \" in columns 1-3 of the next row"
else fail "cursor in column 79: rc $rc, cursor '$cursor'"; fi

# --- Column 78: " N " ends in column 80, the wrap is pending, and the line
# end moves on by one row only.
x77=$(printf 'x%.0s' $(seq 77))
start col78 "printf 'a\\nb\\nc\\n$x77'" ":"
finish col78
if [ "$rc" = 0 ] && same_screen screen "$(rows a b c "$x77 $day" "$copied")" "$screen" && [ "$cursor" = "5 0 1" ]; then
  pass "cursor in column 78: the day line fills the row, no empty row follows"
else fail "cursor in column 78: rc $rc, cursor '$cursor'"; fi

# --- Mid-screen, at the start of a row and after text on it.
start mid "printf 'a\\nb\\nc\\n'" ":"
finish mid
if [ "$rc" = 0 ] && same_screen screen "$(rows a b c " $day" "$copied")" "$screen" && [ "$cursor" = "5 0 1" ]; then
  pass "cursor mid-screen in column 1: the day line on the cursor's row, no blank row"
else fail "cursor mid-screen: rc $rc, cursor '$cursor'"; fi

start midline "printf 'a\\nb\\nMID'" ":"
finish midline
if [ "$rc" = 0 ] && same_screen screen "$(rows a b "MID $day" "$copied")" "$screen" && [ "$cursor" = "4 0 1" ]; then
  pass "cursor mid-row: the day line goes on where the cursor stood"
else fail "cursor mid-row: rc $rc, cursor '$cursor'"; fi

# --- Standard output redirected from a terminal: the screen services write
# nothing, neither into the file nor onto the terminal.
start redirected "printf 'a\\nb\\n'; exec >../out.bin" "exec >/dev/tty; $thirty"
finish redirected
expect_bytes=$(printf ' %s \r\n%s\n' "$day" "$copied" | od -An -tx1)
if [ "$rc" = 0 ] && [ "$(od -An -tx1 <"$dir/out.bin")" = "$expect_bytes" ] &&
   same_screen screen "$(rows a b)" "$screen" && [ "$cursor" = "2 0 1" ] && copied_today; then
  pass "output redirected on a terminal: the file holds the day line and kavsh's, the screen is untouched"
else fail "output redirected: rc $rc, cursor '$cursor', file $(cat -A "$dir/out.bin" 2>/dev/null | head -3)"; fi

# --- Standard input redirected, output on the terminal: still the screen
# route; an error report follows the day line on the screen, and with input
# redirected there is no key prompt. (Standard error, which names the
# interpreter that could not start, goes to a file here.)
start input_redirected "printf 'a\\n'; exec </dev/null 2>../err.txt" ":" COMSPEC="$scratch/no-such-interpreter"
finish input_redirected
report_row=$(printf '%s\n' "$screen" | sed -n 4p)
if [ "$rc" = 5 ] && [ "$(printf '%s\n' "$screen" | sed 4d)" = "$(rows a " $day" "" | sed '$d')" ] &&
   [[ $report_row =~ ^"Illegal function call in module !KAV     at address "[0-9A-F]{4}:[0-9A-F]{4}$ ]] &&
   [ "$(cat "$dir/err.txt")" = "kav: cannot run $scratch/no-such-interpreter: No such file or directory" ] &&
   [ "$cursor" = "4 0 1" ] && settings_kept; then
  pass "input redirected: the day line and the report on the screen, no key prompt, return code 5"
else fail "input redirected: rc $rc, cursor '$cursor'"; printf '%s\n' "$screen" | sed '/^$/d; s/^/       /'; fi

# --- Ctrl-C while kav waits for its interpreter: the interpreter ends, kav
# takes the machine back and ends with the interpreter's end, 128 + SIGINT;
# the terminal is usable afterwards.
cat >"$scratch/slowsh" <<'EOF'
#!/bin/sh
: >../child.started
sleep 20
echo late
EOF
chmod +x "$scratch/slowsh"
started() { [ -e "$dir/child.started" ]; }
fixed_clock=("${clock[@]}"); clock=()
start ctrlc_child "$fill_bottom" "$thirty" COMSPEC="$scratch/slowsh"
if waitfor 10 started; then
  sleep 0.2
  tm send-keys -t ctrlc_child C-c
  finish ctrlc_child
  if [ "$rc" = 130 ] && [ "${cursor##* }" = 1 ] && settings_kept && ! grep -q late <<<"$screen" &&
     [ ! -e "$dir/w/today.bat" ]; then
    pass "Ctrl-C while the interpreter runs: the interpreter ends, kav ends with its 130, cursor visible"
  else fail "Ctrl-C while the interpreter runs: rc $rc, cursor '$cursor'"; fi
  after ctrlc_child
  same_screen "after 30 lines" "$scrolled_screen" "$screen2" && pass "after Ctrl-C in the interpreter the scroll region is reset" ||
    fail "scroll region after Ctrl-C in the interpreter"
else fail "Ctrl-C while the interpreter runs: the interpreter never started"; fi

# --- The key prompt after an error (no interpreter at COMSPEC): it waits for
# one key without echo; Ctrl-C or SIGTERM there end kav with 128 + the signal,
# the terminal settings put back.
prompting() {
  tm capture-pane -p -t "$1" | grep -q "Hit any key to return to system" &&
    stty -F "$(tm display -p -t "$1" '#{pane_tty}')" -a 2>/dev/null | grep -q -- '-icanon'
}
prompt_case() {  # name, how the prompt is answered, expected return code, label
  local name=$1 answer=$2 want=$3 label=$4
  start "$name" "printf 'a\\n'" "$thirty" COMSPEC="$scratch/no-such-interpreter"
  if ! waitfor 10 prompting "$name"; then
    fail "$label: no key prompt"; tm capture-pane -p -t "$name" | sed '/^$/d; s/^/       /'; return
  fi
  case $answer in
    key) tm send-keys -t "$name" x ;;
    ctrl-c) tm send-keys -t "$name" C-c ;;
    term) kill -TERM "$(cat "$dir/kav.pid")" ;;
    quit) tm send-keys -t "$name" 'C-\' ;;
  esac
  finish "$name"
  if [ "$rc" = "$want" ] && settings_kept && [ "${cursor##* }" = 1 ] &&
     grep -q "^Illegal function call in module !KAV     at address [0-9A-F]\{4\}:[0-9A-F]\{4\}$" <<<"$screen" &&
     ! grep -q "system.*x" <<<"$screen"; then
    pass "$label: return code $want, terminal settings as before, cursor visible"
  else fail "$label: rc $rc (expected $want), cursor '$cursor', settings kept: $(settings_kept && echo yes || echo no)"
    printf '%s\n' "$screen" | sed '/^$/d; s/^/       /'
  fi
  after "$name"
  same_screen "after 30 lines" "$scrolled_screen" "$screen2" || fail "$label: the terminal after kav"
}
prompt_case prompt_key key 5 "a key at the prompt"
prompt_case prompt_ctrlc ctrl-c 130 "Ctrl-C at the prompt"
prompt_case prompt_term term 143 "SIGTERM at the prompt"
# Ctrl-\ is no Ctrl-C of the program's: SIGQUIT's default end (131), after
# the terminal's own end has shown the cursor again.
prompt_case prompt_quit quit 131 "Ctrl-\\ at the prompt"
clock=("${fixed_clock[@]}")

# rows_of N LINE...: the N rows of a pane that shows LINE... from the top.
rows_of() {
  local n=$1 i; shift
  for ((i = 1; i <= n; i++)); do
    if [ $i -le $# ]; then printf '%s\n' "${!i}"; else echo; fi
  done
}
# asked_nothing: kav wrote no cursor question and hid no cursor on the pane.
asked_nothing() { ! grep -q $'\e\[6n\|\e\[?25l' "$dir/pane.log"; }
process_state() { cut -d' ' -f3 "/proc/$(cat "$dir/kav.pid")/stat" 2>/dev/null; }
cat >"$scratch/slowcopy" <<SH
#!/bin/sh
: >../child.started
sleep 1
exec $(printf %q "$kavsh") "\$@"
SH
chmod +x "$scratch/slowcopy"

# --- kav in the background (kav &): outside the terminal's foreground group
# it changes no terminal setting and asks the terminal nothing. From an
# interactive shell a setting changed would stop the job ("Stopped (tty
# output)", wait giving 150); a shell with job control only (bash -m) has
# its background jobs ignore that stop, and the pane's bytes show whether
# kav asked. The day line goes out as plain bytes and the job completes; a
# report comes without the key prompt (standard error goes to a file).
background_case() {  # name, shell flags, expected return code, label, ENV...
  local name=$1 flags=$2 want=$3 label=$4; shift 4
  pane_flags=$flags kav_tail='2>../err.txt & wait $!' start "$name" "printf 'a\\nb\\n'" ":" "$@"
  finish "$name"
  local expect kept=yes
  if [ "$want" = 0 ]; then
    expect=$(rows a b " $day" "$copied")
    copied_today || kept=no
  else
    expect=$(rows a b " $day" "" "Illegal function call in module !KAV     at address ????:????")
    screen=$(printf '%s\n' "$screen" | sed 's/[0-9A-F]\{4\}:[0-9A-F]\{4\}$/????:????/')
    [ -e "$dir/w/today.bat" ] && kept=no
    grep -qx "kav: cannot run .*: No such file or directory" "$dir/err.txt" || kept="no line on standard error"
  fi
  if [ "$rc" = "$want" ] && same_screen screen "$expect" "$screen" && [ "$kept" = yes ] && asked_nothing &&
     settings_kept; then
    pass "$label: return code $want, nothing asked, no setting changed"
  else fail "$label: rc $rc (expected $want; 150 is a stop), asked nothing: $(asked_nothing && echo yes || echo no)"; fi
}
background_case background -i 0 "kav & from an interactive shell: the day line as plain bytes, the copy made"
background_case background_error -i 5 "kav & with no interpreter: the report, no key prompt" \
  COMSPEC="$scratch/no-such-interpreter"
background_case background_nostop -m 0 "kav & where a background job may change settings unstopped"

# --- NO87 text holding terminal controls: on the screen route every byte is
# a character cell (code page 437's glyph, or '?' outside a UTF-8 locale),
# so the scroll region, the title, the cursor and the rows already on the
# screen stay as they were; redirected, the bytes go out unchanged. The
# text is written at each floating-point set-up, before and after the
# interpreter. The glyphs of 80h-FFh are iconv's; those of the controls,
# which iconv keeps as controls, are code page 437's as printed.
no87=$(printf 'x\033[5;10r\033]2;pwned\007\033[?25l\033[2J\033c\016\233\2332J\376z')
cp437() { printf "$1" | iconv -f CP437 -t UTF-8; }
glyphs="x←[5;10r←]2;pwned•←[?25l←[2J←c♫$(cp437 '\233')$(cp437 '\233')2J$(cp437 '\376')z"
asciified='x?[5;10r?]2;pwned??[?25l?[2J?c???2J?z'
# Every byte from 01h to FFh but the line ends CR and LF, in a pane wide
# enough for one row.
low=(☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼)
every="" every_shown=""
for ((b = 1; b < 256; b++)); do
  [ $b = 10 ] || [ $b = 13 ] || every+=$(printf "\\$(printf %03o $b)")
done
for ((b = 1; b < 32; b++)); do [ $b = 10 ] || [ $b = 13 ] || every_shown+=${low[b - 1]}; done
every_shown+="$(printf "$(printf '\\%03o' $(seq 32 126))")⌂$(cp437 "$(printf '\\%03o' $(seq 128 255))")"
no87_case() {  # name, locale, text, as shown, label
  local name=$1 locale=$2 text=$3 shown=$4 label=$5
  start "$name" "unset LC_ALL LC_CTYPE; export LANG=$locale NO87=$(printf %q "$text")
printf '\\033]2;kav-title\\033\\\\a\\nb\\n'" ":"
  finish "$name"
  local state; state=$(tm display -p -t "$name" '#{scroll_region_upper} #{scroll_region_lower} #{cursor_flag} #{pane_title}')
  if [ "$rc" = 0 ] && same_screen screen "$(rows a b "$shown" " $day" "$copied" "$shown")" "$screen" &&
     [ "$state" = "0 24 1 kav-title" ] && [ "$cursor" = "6 0 1" ] && copied_today; then
    pass "$label: every byte a cell, scroll region, title and cursor as they were"
  else fail "$label: rc $rc, region, cursor flag, title '$state', cursor '$cursor'"; fi
}
no87_case no87_utf8 C.UTF-8 "$no87" "$glyphs" "NO87 text with controls, UTF-8 locale: code page 437 glyphs"
no87_case no87_ascii C "$no87" "$asciified" "NO87 text with controls, C locale: '?' for every byte outside ASCII"
pane_size="300 25" no87_case no87_every C.UTF-8 "$every" "$every_shown" \
  "NO87 text of every byte but CR and LF: each its code page 437 glyph"
start no87_redirected "export NO87=$(printf %q "$no87"); exec >../out.bin" "exec >/dev/tty"
finish no87_redirected
if [ "$rc" = 0 ] && cmp -s "$dir/out.bin" <(printf '%s\r\n %s \r\n%s\n%s\r\n' "$no87" "$day" "$copied" "$no87") && copied_today; then
  pass "NO87 text redirected: the bytes unchanged in the file"
else fail "NO87 text redirected: rc $rc, file $(od -c "$dir/out.bin" | head -3)"; fi

# --- Terminals bigger than a BIOS can report (255 rows and 255 columns at
# most): kav uses the rows next to the cursor, so that the bottom-row rule
# holds on the terminal's own bottom row and nothing above is scrolled away.
# Each case: columns, rows, the rows before kav (the last one unended), the
# rows expected after, the cursor expected.
big_case() {  # name, columns, rows, label, setup, cursor, expected rows...
  local name=$1 columns=$2 height=$3 label=$4 setup=$5 want=$6; shift 6
  pane_size="$columns $height" start "$name" "$setup" ":"
  finish "$name"
  if [ "$rc" = 0 ] && same_screen screen "$(rows_of "$height" "$@")" "$screen" && [ "$cursor" = "$want" ] && copied_today; then
    pass "$label"
  else fail "$label: rc $rc, cursor '$cursor' (expected '$want')"; fi
}
fill() { echo "for i in \$(seq -w 1 $1); do echo \"line \$i\"; done; printf BOTTOM"; }
lines() { seq -f "line %0${3}g" "$1" "$2"; }
mapfile -t kept300 < <(lines 3 299 3)
big_case tall300 80 300 "300 rows, cursor on the bottom row: rows 1-299 scroll, the day line above row 300" \
  "$(fill 299)" "299 0 1" "${kept300[@]}" "       $day" "$copied" BOTTOM
mapfile -t kept256 < <(lines 3 255 3)
big_case tall256 80 256 "256 rows, cursor on the bottom row: rows 1-255 scroll, row 256 keeps its text" \
  "$(fill 255)" "255 0 1" "${kept256[@]}" "       $day" "$copied" BOTTOM
mapfile -t top300 < <(lines 1 99 2)
big_case tall300_mid 80 300 "300 rows, cursor on row 100: the day line there, nothing scrolled" \
  "for i in \$(seq -w 1 99); do echo \"line \$i\"; done" "101 0 1" "${top300[@]}" " $day" "$copied"
mapfile -t kept25 < <(lines 3 24 2)
big_case wide300 300 25 "300 columns, cursor on the bottom row: rows 1-24 scroll, row 25 keeps its text" \
  "$(fill 24)" "24 0 1" "${kept25[@]}" "       $day" "$copied" BOTTOM
x289=$(printf 'x%.0s' $(seq 289))
big_case wide300_col 300 25 "300 columns, cursor in column 290: the line ended first, the day line below" \
  "printf 'a\\n$x289'" "4 0 1" a "$x289" " $day" "$copied"

# --- A terminal of two rows: the text area is row 1 alone, so its scroll
# blanks that row (a scroll region of one row is none at all: a terminal
# ignores it, and the row would keep its old text), and row 2 keeps its text.
x60=$(printf 'x%.0s' $(seq 60))
big_case short2 80 2 "2 rows, cursor on the bottom row: row 1 blanked before each line, row 2 keeps its text" \
  "printf '$x60\\nBOTTOM'" "1 0 1" "$copied" BOTTOM

# --- Ctrl-Z while kav holds the terminal (at the key prompt) or while its
# interpreter runs: the terminal is given back before kav stops (settings as
# before, cursor shown, full scroll region); continued with fg, kav takes it
# again and goes on where it was: the prompt waits for its key, the copy is
# made. The pane's shell has job control (bash -m) and leaves the terminal
# as the job gave it back.
fixed_clock=("${clock[@]}"); clock=()
stopped_file() { [ -e "$dir/stopped" ]; }
running() { [ "$(process_state)" != T ] && [ -n "$(process_state)" ]; }
stop_case() {  # name, where (prompt or child), expected return code, label, ENV...
  local name=$1 where=$2 want=$3 label=$4; shift 4
  pane_flags=-m kav_then='echo $? >../rc.stop; stty -g </dev/tty >../stty.stopped; : >../stopped
for i in $(seq 400); do [ -e ../cont ] && break; sleep 0.05; done
fg >/dev/null' start "$name" "printf 'a\\n'" "$thirty" "$@"
  if [ "$where" = prompt ]; then waitfor 10 prompting "$name"; else waitfor 10 started; fi ||
    { fail "$label: kav never got there"; return; }
  tm send-keys -t "$name" C-z
  if ! waitfor 10 stopped_file; then fail "$label: kav did not stop"; return; fi
  local state given=no
  state=$(tm display -p -t "$name" '#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}')
  [ "$(cat "$dir/rc.stop")" = 148 ] && [ "$(process_state)" = T ] && [ "$state" = "1 0 24" ] &&
    cmp -s "$dir/stty.before" "$dir/stty.stopped" && given=yes
  : >"$dir/cont"
  if [ "$where" = prompt ]; then
    waitfor 10 running && waitfor 10 prompting "$name" && tm send-keys -t "$name" x
  fi
  finish "$name"
  local went_on=no
  if [ "$where" = prompt ]; then
    grep -q "^Illegal function call in module !KAV" <<<"$screen" && ! grep -q "system.*x" <<<"$screen" && went_on=yes
  else  # on the real clock; the copied line after the echoed ^Z
    cmp -s "$dir/w/today.bat" "$dir/w/${names[$(date +%w)]}.bat" && grep -q "$copied\$" <<<"$screen" && went_on=yes
  fi
  if [ "$given" = yes ] && [ "$went_on" = yes ] && [ "$rc" = "$want" ] && settings_kept && [ "${cursor##* }" = 1 ]; then
    pass "$label: the terminal given back while stopped, kav goes on after fg, return code $want"
  else fail "$label: given back: $given ('$state'), went on: $went_on, rc $rc (expected $want), cursor '$cursor'"
    printf '%s\n' "$screen" | sed '/^$/d; s/^/       /'
  fi
  after "$name"
  same_screen "after 30 lines" "$scrolled_screen" "$screen2" || fail "$label: the terminal after kav"
}
stop_case stop_prompt prompt 5 "Ctrl-Z at the key prompt" COMSPEC="$scratch/no-such-interpreter"
stop_case stop_child child 0 "Ctrl-Z while the interpreter runs" COMSPEC="$scratch/slowcopy"
clock=("${fixed_clock[@]}")

# --- Type-ahead reaches the next program: a line typed before kav starts,
# or while its interpreter runs, is read by the interactive shell after kav
# has ended. With a line waiting at the start kav asks the terminal nothing
# (the answer would come behind it) and writes plain bytes: an error report
# then has no key prompt either, so the line is not thrown away. The
# pane holds an interactive shell reading the terminal, as a user has.
shell_ready() { tm capture-pane -p -t "$1" | grep -q '^kav-test\$'; }
typeahead_case() {  # name, when (before, during or prompt), label
  local name=$1 when=$2 label=$3 comspec=$kavsh
  dir=$scratch/$name
  mkdir -p "$dir/w"; cp "$demo"/*.bat "$dir/w/"
  [ "$when" = during ] && comspec=$scratch/slowcopy
  [ "$when" = prompt ] && comspec=$scratch/no-such-interpreter
  tm new-session -d -s "$name" -x 80 -y 25 "cd $(printf %q "$dir/w") && PS1='kav-test\$ ' exec bash --norc --noprofile -i"
  waitfor 10 shell_ready "$name" || { fail "$label: no shell prompt"; return; }
  local command
  command="sleep 0.5; $(printf '%q ' env COMSPEC="$comspec" "${clock[@]}" "$kav"); echo \$? >../rc.part; mv ../rc.part ../rc"
  tm send-keys -t "$name" -l "$command"; tm send-keys -t "$name" Enter
  if [ "$when" = during ]; then waitfor 10 started || { fail "$label: no interpreter"; return; }
  else sleep 0.2; fi
  tm send-keys -t "$name" -l "echo typed ahead >../ta"; tm send-keys -t "$name" Enter
  rc=none; waitfor 15 ended && rc=$(cat "$dir/rc")
  tm send-keys -t "$name" -l "echo back >../back"; tm send-keys -t "$name" Enter
  back() { [ -e "$dir/back" ]; }
  waitfor 10 back
  local result
  if [ "$when" = prompt ]; then
    [ "$rc" = 5 ] && [ "$(cat "$dir/ta" 2>/dev/null)" = "typed ahead" ] && [ ! -e "$dir/w/today.bat" ] &&
      ! tm capture-pane -p -t "$name" | grep -q "Hit any key" && result=ok
  else
    [ "$rc" = 0 ] && [ "$(cat "$dir/ta" 2>/dev/null)" = "typed ahead" ] && copied_today && result=ok
  fi
  if [ "${result:-}" = ok ]; then pass "$label"
  else fail "$label: rc $rc, typed line run: $([ -e "$dir/ta" ] && echo yes || echo no)"
    tm capture-pane -p -t "$name" | sed '/^$/d; s/^/       /'
  fi
}
typeahead_case ahead_before before "a line typed before kav starts reaches the shell after it, return code 0"
typeahead_case ahead_during during "a line typed while the interpreter runs reaches the shell after kav, return code 0"
typeahead_case ahead_prompt prompt "a line typed before an error report reaches the shell: nothing asked, no key prompt, return code 5"

# --- Terminals played on a pty (tests/term/pty_terminal.py): one that
# answers late or never, types keys at chosen moments, reports no size. The
# pane's command is `sh -c` running kav (or, for the comparison, a stand-in
# that takes as long and makes the same marks), then the next program,
# which records every read it gets from the terminal (next_program.py).
here=$(cd "$(dirname "$0")" && pwd)
# pty_case NAME PLAY-FIELDS KAV-PART: runs "cd DIR/w; KAV-PART; echo \$? >../rc;
# exec next_program ../reads" on a played terminal; sets result (the
# harness's JSON), prc (kav's return code), reads (the next program's reads,
# one per line, as Python's repr) and elapsed.
pty_case() {
  local name=$1 fields=$2 part=$3 begin
  dir=$scratch/$name
  rm -rf "$dir"; mkdir -p "$dir/w"; cp "$demo"/*.bat "$dir/w/"
  local script="cd $(printf %q "$dir/w") && $part; echo \$? >../rc; exec python3 $(printf %q "$here/next_program.py") ../reads"
  printf '{"command": ["sh", "-c", %s], %s}\n' "$(python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$script")" "$fields" >"$dir/play.json"
  begin=$(date +%s.%N)
  result=$(timeout 40 python3 "$here/pty_terminal.py" "$dir/play.json")
  elapsed=$(echo "$(date +%s.%N) - $begin" | bc)
  prc=$(cat "$dir/rc" 2>/dev/null)
  reads=$(python3 -c 'import json,sys; [print(repr(r)) for r in json.load(open(sys.argv[1]))]' "$dir/reads" 2>/dev/null)
}
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$result" "$1"; }
has() { python3 -c 'import json,sys; sys.exit(sys.argv[2].encode("latin-1").decode("unicode_escape") not in json.loads(sys.argv[1])["output"])' "$result" "$1"; }
if command -v python3 >/dev/null && command -v bc >/dev/null; then
  kav_run=$(printf '%q ' env COMSPEC="$kavsh" "${clock[@]}" "$kav")
  kav_slow=$(printf '%q ' env COMSPEC="$scratch/slowcopy" "${clock[@]}" "$kav")
  kav_fails=$(printf '%q ' env COMSPEC="$scratch/no-such-interpreter" "${clock[@]}" "$kav")
  # The stand-in for kav with the slow interpreter: the same marks, the same time, no terminal use.
  stand_in=': >../child.started; sleep 1.2'
  answer='"size": [25, 80], "answers": ["3;1", "3;1"]'

  # Type-ahead reaches the next program as it would without kav: each row
  # types KEYS (and LATER once the next program reads) with kav, then with
  # the stand-in, and the next program's reads must be the same. Keys come
  # before kav starts (after "sleep 0.5") or while its interpreter runs, as
  # the row says. (A line begun but not ended before kav starts cannot be
  # told from no line at all, and is read with the answer: see the README.)
  while IFS='|' read -r label keys later whens; do
    for when in $whens; do
      if [ $when = before ]; then at='t:0.2' pre='sleep 0.5; '; else at="file:$scratch/cmp/w/../child.started" pre=''; fi
      keyspec="\"keys\": [[\"$at\", \"$keys\"], [\"file:$scratch/cmp/reads.ready\", \"$later\"]]"
      pty_case cmp "$answer, $keyspec" "$pre$kav_slow"; with=$reads with_rc=$prc
      made=$(cmp -s "$scratch/cmp/w/today.bat" "$scratch/cmp/w/${names[$day]}.bat" && echo yes)
      pty_case cmp "$answer, $keyspec" "$pre$stand_in"; without=$reads
      if [ "$with_rc" = 0 ] && [ -n "$without" ] && [ "$with" = "$without" ] && [ "$made" = yes ]; then
        pass "$label typed $when kav: the next program reads $(echo "$without" | tr '\n' ' ')as without kav, return code 0"
      else fail "$label typed $when kav: rc $with_rc, reads with kav [$(echo "$with" | tr '\n' ' ')], without [$(echo "$without" | tr '\n' ' ')]"; fi
    done
  done <<'ROWS'
a quoted Ctrl-C (^V ^C) in a line|echo a\u0016\u0003b\n||before during
a line and then ^D|abc\n\u0004||before during
a line not yet ended, finished later|abc|def\n|during
ROWS

  # An Enter typed in the moment of the answer (in the same write) is a line
  # end for the next program, as without kav: not a carriage return.
  pty_case enter '"size": [25, 80], "answers": ["3;1"], "answer_suffix": "\r"' "$kav_run"; with=$reads with_rc=$prc
  pty_case enter '"size": [25, 80], "keys": [["t:0.3", "\r"]]' "sleep 0.6"; without=$reads
  [ "$with_rc" = 0 ] && [ "$with" = "$without" ] && [ "$without" = "'\\n'" ] &&
    pass "an Enter typed with the answer reaches the next program as a line end, as without kav" ||
    fail "an Enter typed with the answer: rc $with_rc, reads with kav [$with], without [$without]"

  # A terminal that never answers: asked once, row 1 column 1 taken, the
  # cursor shown at the end; and with an error report, no key prompt.
  pty_case silent '"size": [25, 80]' "$kav_run"
  if [ "$prc" = 0 ] && [ "$(field questions)" = 1 ] && has "\x1b[1;1H\x1b[0m $day " && has '\x1b[?25h' &&
     awk "BEGIN { exit !($elapsed < 5) }"; then
    pass "a terminal that never answers: asked once, row 1 column 1 taken, ended after ${elapsed%???????}s"
  else fail "a terminal that never answers: rc $prc, $(field questions) questions, ${elapsed}s"; fi
  pty_case silent_error '"size": [25, 80]' "$kav_fails"
  if [ "$prc" = 5 ] && ! has "Hit any key" && has "Illegal function call in module !KAV"; then
    pass "a terminal that never answers, an error report: no key prompt, return code 5"
  else fail "a silent terminal's report: rc $prc, key prompt shown: $(has "Hit any key" && echo yes || echo no)"; fi

  # An answer that names row 0 or column 0, which no terminal has (they
  # count from 1), is no answer: the bounded wait, row 1, column 1, one question.
  for zero in '0;5' '7;0' '0;0'; do
    pty_case zero_answer '"size": [25, 80], "answers": ["'"$zero"'"]' "$kav_run"
    if [ "$prc" = 0 ] && [ "$(field questions)" = 1 ] && has "\x1b[1;1H\x1b[0m $day "; then
      pass "an answer of row;column $zero is no answer: row 1 column 1 taken"
    else fail "an answer of row;column $zero: rc $prc, $(field questions) questions"; fi
  done

  # A late answer (900 ms) goes nowhere: neither to the next program (which
  # reads only the line typed after kav) nor to the screen, nor is it a key;
  # kav reads it away before it hands the terminal on.
  for run in "$kav_slow|0" "$kav_fails|5"; do
    pty_case late '"size": [25, 80], "answers": ["3;1"], "answer_delay": 0.9, "keys": [["file:'"$scratch"'/late/reads.ready", "typed\r"]]' "${run%|*}"
    if [ "$prc" = "${run#*|}" ] && [ "$reads" = "'typed\\n'" ] && ! has ';1R' && ! has "Hit any key"; then
      pass "an answer 900 ms late (return code ${run#*|}): read away, the next program reads only what was typed after"
    else fail "an answer 900 ms late (return code ${run#*|}): rc $prc, reads [$(echo "$reads" | tr '\n' ' ')]"; fi
  done

  # TERM=dumb or unset: plain bytes, as for a background run: no escape
  # sequence at all, no question, no key prompt.
  for term in dumb unset; do
    if [ $term = dumb ]; then part="TERM=dumb $kav_fails"; else part="env -u TERM $kav_fails"; fi
    pty_case "term_$term" "$answer" "$part"
    if [ "$prc" = 5 ] && [ "$(field questions)" = 0 ] && ! has '\x1b' && ! has "Hit any key" && has " $day "; then
      pass "TERM $term: plain bytes, no question, no key prompt, return code 5"
    else fail "TERM $term: rc $prc, $(field questions) questions, escapes: $(has '\x1b' && echo yes || echo no)"; fi
  done

  # A terminal its caller left in raw mode (not canonical) cannot tell an
  # answer from keys: kav asks nothing, and the day line takes row 1, column 1.
  pty_case raw "$answer" "stty -icanon; $kav_run; s=\$?; stty icanon; (exit \$s)"
  if [ "$prc" = 0 ] && [ "$(field questions)" = 0 ] && has " $day " && ! has '\x1b[6n'; then
    pass "a terminal in raw mode: not asked, the day line written, return code 0"
  else fail "a terminal in raw mode: rc $prc, $(field questions) questions"; fi

  # A line shorter than any answer (ESC [ R, of whatever shape, is 3 bytes
  # at least), typed the moment the question goes out, comes before the
  # answer: it is left for the next program, not read.
  pty_case short_line '"size": [25, 80], "keys": [["question:1", "l\n"]]' "$kav_run"
  if [ "$prc" = 0 ] && [ "$(field questions)" = 1 ] && [ "$(head -n 1 <<<"$reads")" = "'l\\n'" ]; then
    pass "a short line typed during the cursor question reaches the next program"
  else fail "a short line typed during the cursor question: rc $prc, reads [$(echo "$reads" | tr '\n' ' ')]"; fi

  # A terminal that reports 0x0 (a serial console) is measured: its cursor on
  # its bottom row 40 of 40, kav scrolls rows 1-39 and writes on row 39.
  pty_case zero '"size": null, "answers": ["40;1", "40;100"]' "$kav_run"
  if [ "$prc" = 0 ] && [ "$(field questions)" = 2 ] && has '\x1b[1;39r' && has "\x1b[39;1H\x1b[0m $day "; then
    pass "a terminal of size 0x0: measured as 40x100, the bottom-row rule on row 40"
  else fail "a terminal of size 0x0: rc $prc, $(field questions) questions"; fi

  # A terminal that ttyname cannot name (no /dev/pts in a chroot, played by
  # a preloaded ttyname that fails) is asked on standard output itself.
  if command -v cc >/dev/null; then
    printf '#include <errno.h>\n#include <stddef.h>\nchar *ttyname(int fd) { (void)fd; errno = ENODEV; return NULL; }\nint ttyname_r(int fd, char *b, size_t n) { (void)fd; (void)b; (void)n; return ENODEV; }\n' >"$scratch/nottyname.c"
    if cc -shared -fPIC -o "$scratch/nottyname.so" "$scratch/nottyname.c" 2>/dev/null; then
      pty_case noname '"size": [25, 80], "answers": ["3;5"]' "LD_PRELOAD=$scratch/nottyname.so $(printf '%q ' env COMSPEC="$kavsh" "$kav")"
      if [ "$prc" = 0 ] && [ "$(field questions)" = 1 ] && has '\x1b[3;5H\x1b[0m '; then
        pass "a terminal ttyname cannot name: asked on standard output, the day line at row 3, column 5"
      else fail "a terminal ttyname cannot name: rc $prc, $(field questions) questions"; fi
    else skip "a terminal ttyname cannot name" "cc could not build the preload library"; fi
  else skip "a terminal ttyname cannot name" "needs cc"; fi
else skip "the played terminals" "need python3 and bc"; fi


# --- On played terminals: every signal whose default ends a program, sent to
# kav at the key prompt (after an error report, the terminal without echo and
# canonical mode) and in the middle of the cursor question (echo off, R a line
# end; a terminal that does not answer keeps kav there): kav ends with 128 +
# the signal and the terminal's settings are as they were before kav.
ending_signals() {
  local n name
  for n in $(seq 1 64); do
    name=$(kill -l "$n" 2>/dev/null) || continue
    case $name in CHLD | CONT | URG | WINCH | TSTP | TTIN | TTOU | STOP | KILL | PIPE | XFSZ) continue ;; esac
    echo "$name"
  done
}
# signal_case NAME TRIGGER FIELDS SIG: kav on a played terminal, its id kept for
# the harness, sent SIG when TRIGGER comes; sets result and prc (kav's code).
signal_case() {
  local name=$1 trigger=$2 fields=$3 sig=$4 num script
  num=$(kill -l "$sig")
  dir=$scratch/$name
  rm -rf "$dir"; mkdir -p "$dir/w"; cp "$demo"/*.bat "$dir/w/"
  script="cd $(printf %q "$dir/w") && ulimit -c 0; sh -c 'echo \$\$ >../kav.pid; exec \"\$@\"' sh $kav_fails; echo \$? >../rc"
  printf '{"command": ["sh", "-c", %s], %s, "signals": [["%s", %d, "%s/kav.pid"]], "timeout": 10}\n' \
    "$(python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$script")" "$fields" "$trigger" "$num" "$dir" >"$dir/play.json"
  result=$(timeout 20 python3 "$here/pty_terminal.py" "$dir/play.json")
  prc=$(cat "$dir/rc" 2>/dev/null)
}
term_signal_cases() {
  command -v python3 >/dev/null && command -v bc >/dev/null || { skip "signals at the prompt and the question" "need python3 and bc"; return; }
  local sig want where trigger fields bad_prompt="" bad_question=""
  for sig in $(ending_signals); do
    want=$((128 + $(kill -l "$sig")))
    for where in prompt question; do
      if [ $where = prompt ]; then trigger='out:Hit any key&-ICANON' fields='"size": [25, 80], "answers": ["3;1"]'
      else trigger='out:\u001b[6n&-ECHO' fields='"size": [25, 80]'; fi
      signal_case "sig_$where" "$trigger" "$fields" "$sig"
      if [ "$prc" != "$want" ] || [ "$(field settings_kept)" != True ]; then
        if [ $where = prompt ]; then bad_prompt+=" SIG$sig(rc $prc, settings kept: $(field settings_kept))"
        else bad_question+=" SIG$sig(rc $prc, settings kept: $(field settings_kept))"; fi
      fi
    done
  done
  [ -z "$bad_prompt" ] && pass "every ending signal at the key prompt: 128 + the signal, the terminal's settings as before" ||
    fail "ending signals at the key prompt:$bad_prompt"
  [ -z "$bad_question" ] && pass "every ending signal during the cursor question: 128 + the signal, the terminal's settings as before" ||
    fail "ending signals during the cursor question:$bad_question"
}
term_signal_cases

# --- Malformed answers to the cursor question are read away whatever their
# shape; what the user types once the next program reads reaches it whole.
# Rows: the label | the terminal's answer, as it is written.
term_malformed_answers() {
  command -v python3 >/dev/null && command -v bc >/dev/null || { skip "malformed answers" "need python3 and bc"; return; }
  local label answer
  while IFS='|' read -r label answer; do
    pty_case malformed "\"size\": [25, 80], \"raw_answers\": true, \"answers\": [\"$answer\"], \"keys\": [[\"file:$scratch/malformed/reads.ready\", \"typed\\r\"]]" "$kav_run"
    if [ "$prc" = 0 ] && [ "$reads" = "'typed\\n'" ] && [ "$(field questions)" = 1 ] && copied_malformed; then
      pass "a malformed answer ($label): read away, the next program reads only what was typed, return code 0"
    else fail "a malformed answer ($label): rc $prc, $(field questions) questions, the next program read [$(echo "$reads" | tr '\n' ' ')]"; fi
  done <<'ROWS'
no R|\u001b[3;1
one number only|\u001b[3R
nothing but ESC [ R|\u001b[R
a second answer with the first|\u001b[3;1R\u001b[4;1R
three numbers|\u001b[3;1;5R
ROWS
}
copied_malformed() { cmp -s "$scratch/malformed/w/today.bat" "$scratch/malformed/w/${names[$day]}.bat"; }
term_malformed_answers

summary
