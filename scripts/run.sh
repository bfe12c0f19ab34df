#!/usr/bin/env bash
# Installs what is missing, builds, starts the local stand-in service on loopback,
# points the program at it (build/run/settings.ini) and starts the program from its
# run folder. The service stops when the program exits.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what this command starts: the tests and benchmarks are scripts/test.sh's.
cmake --build build -j "$(nproc)" --target moxuai moxu_devservice run_folder

service=$root/build/devservice/moxu_devservice
state=$root/build/devservice-state
run=$root/build/run
port_file=$state/port
log=$state/devservice.log
mkdir -p "$state" "$run"

pid=""
stop_service() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}
trap stop_service EXIT
trap 'exit 130' INT TERM HUP

# Starts the service on port $1; returns its exit code if it ended before listening.
start_service() {
    rm -f "$port_file"
    "$service" --state "$state" --port "$1" --port-file "$port_file" >>"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        [ -s "$port_file" ] && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            local rc=0
            wait "$pid" || rc=$?
            pid=""
            return "$rc"
        fi
        sleep 0.1
    done
    echo "The stand-in service did not start within 30 s; see $log" >&2
    exit 1
}

echo "--- $(date '+%F %T') scripts/run.sh" >>"$log"
rc=0
start_service 8443 || rc=$?
if [ "$rc" -eq 3 ]; then
    echo "Port 8443 is taken (端口 8443 已被占用); the stand-in service uses a free port instead."
    rc=0
    start_service 0 || rc=$?
fi
if [ "$rc" -ne 0 ]; then
    echo "The stand-in service could not start (exit code $rc):" >&2
    tail -n 5 "$log" >&2
    exit 1
fi
port=$(cat "$port_file")

cat >"$run/settings.ini" <<EOF
base_url="https://127.0.0.1:$port"
ca_file="$state/devservice-cert.pem"
EOF

echo "Stand-in service: https://127.0.0.1:$port (log: $log, SMS codes: $state/sms.log)"
echo "Its certificate: $state/devservice-cert.pem (key: $state/devservice-key.pem)"
if [ -f "$state/demo-account.txt" ]; then
    echo "Demo account (演示账号):"
    sed 's/^/    /' "$state/demo-account.txt"
fi

cd "$run"
status=0
./moxuai "$@" || status=$?
exit "$status"
