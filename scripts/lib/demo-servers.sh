# The demo's servers on loopback: a MariaDB with the demo catalogue (user demo, password demo-pw) and
# the demo web server (pictures and pages, the QQ online-status service with 10001 and 10003 online,
# the web chat page, the update server's vs.txt). Sourced, not run; needs processes.sh.
demo_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# start_demo_servers FOLDER DB-PORT WEB-PORT
# The database in FOLDER/mariadb, the web server's log in FOLDER/www.log; sets web_pid.
start_demo_servers() {
  local folder=$1 db_port=$2 web_port=$3
  YH_DB_USER=demo YH_DB_PASSWORD=demo-pw bash "$demo_top/scripts/mariadb-server" start "$folder/mariadb" \
    "$db_port" "$demo_top/tests/fixtures/catalogue_schema.sql" "$demo_top/scripts/demo/catalogue_demo.sql"
  /usr/bin/python3 "$demo_top/scripts/demo/web_server.py" --port "$web_port" --root "$demo_top/scripts/demo/www" \
    --online 10001,10003 >"$folder/www.log" 2>&1 &
  web_pid=$!
  wait_for_port "$web_port" "$web_pid" || echo "demo: the web server did not start (see $folder/www.log)" >&2
}

# stop_demo_servers FOLDER: each by its process id, while it is still that server.
stop_demo_servers() {
  if [ -n "${web_pid:-}" ]; then end_process "$web_pid" "$demo_top/scripts/demo/web_server.py"; fi
  web_pid=""
  bash "$demo_top/scripts/mariadb-server" stop "$1/mariadb" >/dev/null 2>&1 || true
}
