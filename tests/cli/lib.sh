# Shared by the end-to-end scripts of tavrin-cli.
# shellcheck shell=bash

# interrupted FILE OUT ERR CMD...: starts CMD with its output in OUT and ERR, waits until it has
# FILE open, sends it Ctrl-C (SIGINT) and prints its exit status. The interrupt gives the same
# result whenever it comes once the file is open.
interrupted() {
    local file=$1 out=$2 err=$3 pid status
    shift 3
    "$@" >"$out" 2>"$err" &
    pid=$!
    until ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -- " $file\$"; do
        kill -0 "$pid" 2>/dev/null || break # ended before it opened the file: its status says why
        sleep 0.05
    done
    kill -INT "$pid" 2>/dev/null || true
    set +e
    wait "$pid"
    status=$?
    set -e
    echo "$status"
}
