# Helpers for the suites that run kav in tmux panes. Sourced; the suite
# defines tm (tmux on its own socket).

# waitfor SECONDS COMMAND...: polls until COMMAND succeeds; false on time-out.
waitfor() {
  local limit=$(($1 * 20)) i=0; shift
  until "$@"; do
    i=$((i + 1)); [ $i -ge $limit ] && return 1
    sleep 0.05
  done
}

# settled NAME: the pane's rows once tmux has drawn all it was sent (two
# captures a tenth of a second apart agree), five seconds at most.
settled() {
  local now before="" i
  for ((i = 0; i < 50; i++)); do
    now=$(tm capture-pane -p -t "$1")
    [ "$i" -gt 0 ] && [ "$now" = "$before" ] && break
    before=$now
    sleep 0.1
  done
  printf '%s\n' "$now"
}
