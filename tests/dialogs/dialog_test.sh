#!/usr/bin/env bash
# Screen test of the open dialog: Qt's own dialog, placed by the activation hook over
# its owner, while the owner's timer keeps ticking.
# Usage: dialog_test.sh PATH-TO-dialog_probe
set -u
probe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../screen/xvfb.sh"

for tool in Xvfb xdotool xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
probe_pid=
cleanup() {
    [[ -n $probe_pid ]] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

fail() {
    echo "FAIL: $*"
    echo "--- probe output"; cat "$out"; echo "--- probe errors"; cat "$work/probe.err"
    exit 1
}

xvfb_start 1280x1024x24 || exit 1
out=$work/probe.out
env -u QT_QPA_PLATFORM "$probe" >"$out" 2>"$work/probe.err" &
probe_pid=$!
wait_for '^ready' "$out" 20 || fail "probe never said ready"

xdotool mousemove 100 100 click 1
dialog=
for ((i = 0; i < 100; i++)); do
    dialog=$(xvfb_window_named "Probe Open")
    [[ -n $dialog ]] && break
    sleep 0.1
done
[[ -n $dialog ]] || fail "no dialog window"

# Owner (20, 30)-(221, 191): centre (120.5, 110.5), each corner rounded halves to even.
# The dialog is larger than its owner, so it reaches past the screen's corner, where
# Qt alone would have kept it on the screen.
geometry=
for ((i = 0; i < 50; i++)); do
    geometry=$(xdotool getwindowgeometry --shell "$dialog")
    grep -q '^WIDTH=[1-9]' <<<"$geometry" && break
    sleep 0.1
done
eval "$geometry"
want_x=$(python3 -c "print(round(120.5 - $WIDTH / 2))")
want_y=$(python3 -c "print(round(110.5 - $HEIGHT / 2))")
((want_x < 0 && want_y < 0)) || fail "dialog ${WIDTH}x$HEIGHT is not larger than its owner"
[[ $X == "$want_x" && $Y == "$want_y" ]] || fail "dialog ${WIDTH}x$HEIGHT at $X,$Y, want $want_x,$want_y"

# The owner's timer ticks while the dialog is open.
before=$(grep -c '^tick' "$out")
sleep 0.5
after=$(grep -c '^tick' "$out")
((after >= before + 3)) || fail "timer stood still during the dialog ($before, then $after ticks)"
grep -q '^closed' "$out" && fail "the dialog closed by itself"

echo "dialog screen test passed"
