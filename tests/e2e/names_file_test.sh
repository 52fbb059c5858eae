#!/usr/bin/env bash
# A names file that is missing, ends inside a bank's block, names a bank outside
# 0 to 127, or is no regular file of a sane size (a FIFO, a link to /dev/zero) stops
# the real program at start-up: a message box that names the file and the fault,
# then exit code 1 once the user has closed it.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../screen/xvfb.sh"
work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
trap 'exit 1' TERM INT HUP
xvfb_start 1024x768x24
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

# check NAME EXPECTED [COMMAND ARGS...]: COMMAND ARGS PATH makes the names file.
check() {
    local name=$1 expect=$2
    shift 2
    local dir=$work/$name
    mkdir -p "$dir"
    cp "$program" "$dir/omnel-quillet"
    [ $# -gt 0 ] && "$@" "$dir/pelkopth.ini"
    "$dir/omnel-quillet" >"$dir/out.log" 2>&1 &
    local pid=$!
    local box=
    for _ in $(seq 100); do
        box=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) && [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || { kill "$pid"; cat "$dir/out.log"; echo "$name: no message box"; exit 1; }
    sleep 0.3
    xdotool windowfocus --sync "$box" key Return
    local code=0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { kill "$pid"; echo "$name: still running after the box"; exit 1; }
    wait "$pid" || code=$?
    [ "$code" -eq 1 ] || { echo "$name: exit code $code"; exit 1; }
    grep -q "$dir/pelkopth.ini" "$dir/out.log" || { cat "$dir/out.log"; echo "$name: message does not name the file"; exit 1; }
    grep -qi "$expect" "$dir/out.log" || { cat "$dir/out.log"; echo "$name: message does not say '$expect'"; exit 1; }
    echo "$name: ok (exit $code)"
}

text() { printf '%b' "$1" >"$2"; }

check missing "missing"
check short "ends inside" text '[0]\n000=One\n001=Two\n'
check range "0 to 127" text '[200]\n'
check fifo "cannot be opened: it is a FIFO" mkfifo
check device "cannot be opened: it is a character device" ln -s /dev/zero
check oversize "cannot be opened: it is larger than" truncate -s 17M
