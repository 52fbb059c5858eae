#!/usr/bin/env bash
# A session end (SIGTERM, SIGHUP) or an interrupt (SIGINT) closes the real program as
# its close label does: the sibling gets "QUILLET DESATIVADO", the link's socket is
# removed, and the exit code is 0.
set -euo pipefail
program=$1 link=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"

for signal in TERM HUP INT; do
    session_start "$program"
    socket=$XDG_RUNTIME_DIR/omnel-link/Omnel%20Quillet%20XCOM.sock
    [ -S "$socket" ] || { echo "$signal: the wheel's socket is missing"; exit 1; }
    # A sibling that stays until the end, printing what it receives: its input is a
    # FIFO that this shell holds open.
    mkfifo "$SESSION_DIR/hold"
    exec 7<>"$SESSION_DIR/hold"
    "$link" --no-farewell <"$SESSION_DIR/hold" >"$SESSION_DIR/sibling.log" 2>&1 &
    session_pids+=($!)
    for _ in $(seq 50); do grep -qx 'QUILLET ATIVADO' "$SESSION_DIR/sibling.log" && break; sleep 0.1; done
    grep -qx 'QUILLET ATIVADO' "$SESSION_DIR/sibling.log" || { echo "$signal: the wheel never answered the sibling"; exit 1; }

    kill -"$signal" "$PROGRAM_PID"
    code=0
    for _ in $(seq 50); do kill -0 "$PROGRAM_PID" 2>/dev/null || break; sleep 0.1; done
    wait "$PROGRAM_PID" || code=$?
    [ "$code" -eq 0 ] || { cat "$SESSION_DIR/program.log"; echo "$signal: exit code $code"; exit 1; }
    for _ in $(seq 20); do grep -qx 'QUILLET DESATIVADO' "$SESSION_DIR/sibling.log" && break; sleep 0.1; done
    grep -qx 'QUILLET DESATIVADO' "$SESSION_DIR/sibling.log" || { cat "$SESSION_DIR/sibling.log"; echo "$signal: no farewell"; exit 1; }
    [ ! -e "$socket" ] || { echo "$signal: the wheel's socket was left behind"; exit 1; }
    echo "$signal: ok"
    exec 7>&-
    session_stop
    session_pids=()
done
