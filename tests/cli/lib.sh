# Shared by the end-to-end scripts of tavrin-cli.
# shellcheck shell=bash

# interrupted FILE OUT ERR CMD...: starts CMD with its output in OUT and ERR, waits until it has
# FILE open (on a descriptor of its own, not 0, 1 or 2, which it may have been given), sends it
# Ctrl-C (SIGINT) and prints its exit status. The interrupt gives the same result whenever it
# comes once the file is open. One that never opens it is killed after a minute (status 137).
# CMD reads the caller's standard input.
interrupted() {
    local file=$1 out=$2 err=$3 pid status waited=0
    shift 3
    "$@" <&0 >"$out" 2>"$err" &
    pid=$!
    until ls -l "/proc/$pid/fd" 2>/dev/null | grep -Eq -- " ([3-9]|[1-9][0-9]+) -> $file\$"; do
        kill -0 "$pid" 2>/dev/null || break # ended before it opened the file: its status says why
        if [ $((waited += 1)) -gt 1200 ]; then
            kill -KILL "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.05
    done
    kill -INT "$pid" 2>/dev/null || true
    set +e
    wait "$pid"
    status=$?
    set -e
    echo "$status"
}
