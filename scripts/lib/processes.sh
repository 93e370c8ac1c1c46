# Processes that a script started: waiting for them to serve, and ending them by their process id,
# only while that id is still theirs (an id may have been reused). Sourced, not run.

# Whether process PID runs with each ARG as one whole argument of its command line. A process that
# has ended (a zombie included) holds none.
cmdline_has() {
  local pid=$1 want args
  shift
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  args=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/cmdline") || return 1
  for want in "$@"; do
    grep -qxF -- "$want" <<<"$args" || return 1
  done
}

# Ends PID when its command line holds every ARG: SIGTERM, then SIGKILL once about TENTHS tenths of a
# second have passed (50 when not given). A process that is not (or no longer) the one meant is left
# alone.
#   end_process [-t TENTHS] PID ARG...
end_process() {
  local tenths=50
  if [ "$1" = "-t" ]; then tenths=$2; shift 2; fi
  local pid=$1
  cmdline_has "$@" || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 "$tenths"); do
    cmdline_has "$@" || return 0
    sleep 0.1
  done
  if cmdline_has "$@"; then kill -9 "$pid" 2>/dev/null || true; fi
}

# end_process for the id in FILE, which is removed.
#   end_process_of_pid_file [-t TENTHS] FILE ARG...
end_process_of_pid_file() {
  local opts=()
  if [ "$1" = "-t" ]; then opts=(-t "$2"); shift 2; fi
  local file=$1
  shift
  [ -f "$file" ] || return 0
  local pid
  pid=$(cat "$file" 2>/dev/null || true)
  if [ -n "$pid" ]; then end_process "${opts[@]}" "$pid" "$@"; fi
  rm -f "$file"
}

# Waits until 127.0.0.1:PORT accepts a connection: true then; false when process PID has ended first
# or ten seconds have passed.
wait_for_port() {
  local port=$1 pid=$2
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
