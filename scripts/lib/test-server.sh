# One loopback test server of the tests (scripts/test-server.d/*): started in the background with
# its process id in FOLDER/pid and its output in FOLDER/log, and ended by that id only while the
# process is still this folder's server: its command line holds MARK, an argument that names
# something of FOLDER. Sourced, not run.
here_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=processes.sh
source "$here_lib/processes.sh"

# stop_test_server FOLDER MARK
stop_test_server() {
  end_process_of_pid_file "$1/pid" "$2"
}

# start_test_server NAME FOLDER PORT MARK COMMAND [ARG...]
# Ends a server of FOLDER that is still running, starts COMMAND and waits until it serves on
# 127.0.0.1:PORT. False, with the server's log and the server ended, when it did not start.
start_test_server() {
  local name=$1 folder=$2 port=$3 mark=$4
  shift 4
  stop_test_server "$folder" "$mark"
  "$@" >"$folder/log" 2>&1 </dev/null &
  echo $! >"$folder/pid"
  if wait_for_port "$port" "$!"; then
    echo "$name ready on 127.0.0.1:$port ($folder)"
    return 0
  fi
  echo "$name test server did not start (see $folder/log)" >&2
  cat "$folder/log" >&2 || true
  stop_test_server "$folder" "$mark"
  return 1
}
