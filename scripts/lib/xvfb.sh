# A virtual X display of a script's own (Xvfb), for running the program's windows without a screen.
# Sourced, not run; needs processes.sh.

# start_xvfb FOLDER [SCREEN]
# Starts Xvfb on the first free display (SCREEN: WIDTHxHEIGHTxDEPTH, 1280x800x24 when not given)
# and waits until it takes clients. Sets xvfb_pid and xvfb_display (":N"). False, with Xvfb's log
# (FOLDER/xvfb.log) and Xvfb ended, when it did not start within 20 s.
start_xvfb() {
  local folder=$1 screen=${2:-1280x800x24} number=""
  local fifo=$folder/xvfb.display log=$folder/xvfb.log
  rm -f "$fifo"
  mkfifo "$fifo"
  # Xvfb picks the display and writes its number to the descriptor once it takes clients.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" >"$log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 number <"$fifo" || true
  rm -f "$fifo"
  xvfb_display=:$number
  if [ -n "$number" ] && xdpyinfo -display "$xvfb_display" >/dev/null 2>&1; then
    return 0
  fi
  echo "Xvfb did not start; its log:" >&2
  cat "$log" >&2 || true
  stop_xvfb
  return 1
}

# Ends the Xvfb of start_xvfb, when it still runs.
stop_xvfb() {
  if [ -n "${xvfb_pid:-}" ]; then end_process "$xvfb_pid" Xvfb -displayfd; fi
  xvfb_pid=""
}
