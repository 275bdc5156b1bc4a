#!/usr/bin/env bash
# orvel-send end to end: its messages as a listener written apart from ours decodes them, and the
# start of "tavrin" from its own folder when nothing listens.
set -euo pipefail
send=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/orvel-send.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# A channel of our own; other tests may listen in the shared runtime folder.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
sock=$XDG_RUNTIME_DIR/tavrin.sock

# Copies, so that what sits next to them is up to us: one alone, one with a stand-in tavrin.
mkdir "$work/lonely" "$work/bin"
cp "$send" "$work/lonely/orvel-send"
cp "$send" "$work/bin/orvel-send"
cat >"$work/bin/tavrin" <<'SH'
#!/usr/bin/env bash
# Records its arguments (NUL-terminated) and how it was started, then says so through the FIFO.
rec=$ORVEL_TEST_RECORD
for a in "$@"; do printf '%s\0' "$a"; done >"$rec.args"
read -r -a stat </proc/$$/stat
{
    [ "${stat[5]}" = $$ ] && echo "own session" || echo "session ${stat[5]} of $$"
    echo "stdin $(readlink /proc/$$/fd/0)"
    [ -p /proc/$$/fd/1 ] && echo "stdout a pipe" || echo "stdout no pipe"
} >"$rec.how"
timeout 60 bash -c 'echo started >"$1"' _ "$ORVEL_TEST_FIFO"
SH
chmod +x "$work/bin/tavrin"

cwd="$work/cwd dir"
mkdir "$cwd"
cd "$cwd"
cwd=$(pwd -P)
odd=$(printf 'caf\xe9\xff')
# What orvel-send must hand over for: an absolute path, relative ones (one looks like an option,
# one is not UTF-8), an empty argument, which names nothing, and file URIs as the file managers'
# actions pass them (escapes decoded to bytes, the local host named or not, a query dropped).
args=("$work/abs path" "rel" "--help" "$odd" "" "file:///u%20ri/caf%E9%ff%3Fq%25" "file://localhost/l" "file:///q?x#y")
want=("$work/abs path" "$cwd/rel" "$cwd/--help" "$cwd/$odd" "/u ri/$odd?q%" "/l" "/q")
printf '%s\0' "${want[@]}" >"$work/want"

# Usage.
set +e
"$send" 2>"$work/err"
status=$?
set -e
[ "$status" -eq 2 ] || fail "no arguments: exit status $status, expected 2"
grep -qx 'Usage: orvel-send PATH...' "$work/err" || fail "no usage text: $(cat "$work/err")"
set +e
"$send" "" 2>/dev/null
status=$?
set -e
[ "$status" -eq 2 ] || fail "only an empty argument: exit status $status, expected 2"

# A stand-in window: for each number in its plan it takes one connection, acknowledges that many
# messages (all of them for -1) and closes; the messages it read go to OUT, NUL-terminated, one
# line per connection. It removes the socket file before it closes its last connection. It says when it is ready
# through its output; nothing here waits on a clock.
cat >"$work/listener.py" <<'PY'
import os, socket, struct, sys
path, out, plan = sys.argv[1], sys.argv[2], [int(n) for n in sys.argv[3:]]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(4)
print('ready', flush=True)
server.settimeout(60)
lines = []
for i, acks in enumerate(plan):
    conn, _ = server.accept()
    conn.settimeout(60)
    data, paths = b'', []
    while acks < 0 or len(paths) < acks:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
        while len(data) >= 4 and len(data) >= 4 + struct.unpack('<I', data[:4])[0]:
            n = struct.unpack('<I', data[:4])[0]
            assert n > 0, data
            paths.append(data[4:4 + n])
            data = data[4 + n:]
            if acks < 0 or len(paths) <= acks:
                conn.sendall(b'\x06')
    if i == len(plan) - 1:
        os.unlink(path)  # gone before the last connection ends: a retry finds no window
    conn.close()
    lines.append(b''.join(p + b'\0' for p in paths))
server.settimeout(0)
try:
    server.accept()
    raise SystemExit('a connection beyond the plan')
except BlockingIOError:
    pass
open(out, 'wb').write(b'\n'.join(lines))
PY
mkfifo "$work/ready"
listen() { # PLAN...: starts the stand-in window and waits until it listens
    python3 "$work/listener.py" "$sock" "$work/got" "$@" >"$work/ready" &
    listener=$!
    read -r line <"$work/ready"
    [ "$line" = ready ] || fail "listener did not start"
}

# A window listens: one connection, one message per path, in order, each acknowledged.
listen -1
# No tavrin next to this copy: had it tried to start one, it would fail.
"$work/lonely/orvel-send" "${args[@]}" || fail "orvel-send failed with a window listening"
wait "$listener" || fail "listener failed"
cmp -s "$work/got" "$work/want" || fail "wrong messages: $(od -c "$work/got" | head)"

# The window takes two paths and goes away without acknowledging the rest: they are sent once
# more, and taken then.
listen 2 -1
"$work/lonely/orvel-send" /p1 /p2 /p3 /p4 2>"$work/err" || fail "retry failed: $(cat "$work/err")"
wait "$listener" || fail "listener failed"
printf '/p1\0/p2\0/p3\0/p4\0\n/p3\0/p4\0' | cmp -s - "$work/got" || fail "retry sent: $(od -c "$work/got" | head)"
[ ! -s "$work/err" ] || fail "unexpected output: $(cat "$work/err")"

# Nothing is acknowledged, twice: the paths did not arrive, and orvel-send says so.
listen 0 0
set +e
"$work/lonely/orvel-send" /q1 /q2 2>"$work/err"
status=$?
set -e
wait "$listener" || fail "listener failed"
[ "$status" -eq 1 ] || fail "nothing taken: exit status $status, expected 1"
grep -qx "orvel-send: Tavrin did not take 2 of the paths: .*" "$work/err" || fail "$(cat "$work/err")"

# URIs that name no local file are skipped, each with a line saying so; with nothing left to
# send, nothing is sent and nothing started.
set +e
"$work/lonely/orvel-send" "file://remote/x" "file:///bad%zz" "file:///nul%00x" 2>"$work/err"
status=$?
set -e
[ "$status" -eq 1 ] || fail "only foreign URIs: exit status $status, expected 1"
[ "$(wc -l <"$work/err")" -eq 3 ] && [ "$(grep -c "^orvel-send: not a local file, skipped: file:" "$work/err")" -eq 3 ] || fail "$(cat "$work/err")"
[ ! -e "$sock" ] || fail "something listened"

# Nothing listens and there is no tavrin to start: a one-line error.
set +e
"$work/lonely/orvel-send" "$work/x" 2>"$work/err"
status=$?
set -e
[ "$status" -eq 1 ] || fail "no window, no tavrin: exit status $status, expected 1"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line: $(cat "$work/err")"
grep -q "^orvel-send: cannot start $work/lonely/tavrin: " "$work/err" || fail "$(cat "$work/err")"

# Nothing listens: tavrin from orvel-send's own folder gets the paths, detached from it. Its
# standard output would be this pipe, which must not keep the command substitution open.
mkfifo "$work/started"
export ORVEL_TEST_RECORD=$work/record ORVEL_TEST_FIFO=$work/started
out=$("$work/bin/orvel-send" "${args[@]}" 2>"$work/err") || fail "start failed: $(cat "$work/err")"
if [ -n "$out" ] || [ -s "$work/err" ]; then fail "unexpected output: $out $(cat "$work/err")"; fi
[ "$(timeout 60 cat "$work/started")" = started ] || fail "tavrin was not started"
cmp -s "$work/record.args" "$work/want" || fail "wrong arguments: $(od -c "$work/record.args" | head)"
printf 'own session\nstdin /dev/null\nstdout no pipe\n' | cmp -s - "$work/record.how" ||
    fail "started as: $(cat "$work/record.how")"
# The window takes one path and is gone: tavrin is started with the paths it did not take.
rm -f "$work/record.args"
listen 1
out=$("$work/bin/orvel-send" /r1 /r2 /r3 2>"$work/err") || fail "start after a lost window failed: $(cat "$work/err")"
wait "$listener" || fail "listener failed"
[ "$(timeout 60 cat "$work/started")" = started ] || fail "tavrin was not started"
printf '/r2\0/r3\0' | cmp -s - "$work/record.args" || fail "wrong arguments: $(od -c "$work/record.args" | head)"
echo "orvel-send ok"
