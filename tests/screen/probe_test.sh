#!/usr/bin/env bash
# Screen test of the Qt backend: shapes cut from colour keys, an overlay blended into
# its owner's OS window, and real presses (XTEST) routed through the see-through parts.
# Usage: probe_test.sh PATH-TO-screen_probe
set -u
probe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb.sh"

for tool in Xvfb xdotool import convert xdpyinfo; do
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

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

xvfb_start 1280x1024x24 || exit 1
out=$work/probe.out
# The probe asks for xcb itself; an inherited offscreen choice would be kept.
env -u QT_QPA_PLATFORM "$probe" >"$out" 2>"$work/probe.err" &
probe_pid=$!
wait_for '^ready' "$out" 20 || { cat "$work/probe.err"; fail "probe never said ready"; exit 1; }
grep -q '^ready 1280x1024$' "$out" || fail "screen size: $(grep '^ready' "$out")"

# Windows B, A and its overlay C cover 100..299 on both axes.
shot=$work/shot.png
for ((i = 0; i < 50; i++)); do
    xvfb_shot "$shot" && color_near "$(xvfb_pixel "$shot" 160 160)" 255 0 0 0 && break
    sleep 0.1
done
# SCREEN_SHOT_KEEP=file keeps the first screenshot for a look.
[[ -n ${SCREEN_SHOT_KEEP:-} ]] && cp "$shot" "$SCREEN_SHOT_KEEP"

check_pixel() {  # name x y r g b [tol]
    local got
    got=$(xvfb_pixel "$shot" "$2" "$3")
    color_near "$got" "$4" "$5" "$6" "${7:-8}" || fail "$1 at $2,$3: got $got, want $4 $5 $6"
}
check_pixel "A's red square" 160 160 255 0 0 0
check_pixel "B's green through A's key" 120 120 0 255 0 0
check_pixel "nothing outside the windows" 50 50 0 0 0 0
# C's blue at alpha 50 over A's red: 205 0 50, neither the blue nor the red.
check_pixel "C's disc blended over A" 200 200 205 0 50 3
check_pixel "C's key shows A" 240 240 255 0 0 0
colours=$(convert "$shot" -crop 80x20+110+270 +repage -format %k info:)
((colours > 2)) || fail "label text on B not drawn ($colours colours)"

# The shape is the OS's: the window under the pointer is the one whose pixel shows.
id_a=$(xvfb_window_named "probe A")
id_b=$(xvfb_window_named "probe B")
[[ -n $id_a && -n $id_b ]] || fail "window titles not found (A=$id_a B=$id_b)"
[[ -z $(xvfb_window_named "probe C") ]] || fail "the overlay got an OS window of its own"
[[ $(xvfb_window_at 120 120) == "$id_b" ]] || fail "pointer over A's key is not in B"
[[ $(xvfb_window_at 160 160) == "$id_a" ]] || fail "pointer over A's red is not in A"
[[ $(xvfb_window_at 200 200) == "$id_a" ]] || fail "pointer over C's disc is not in A's OS window"

click() {  # x y button expected-line
    local before
    before=$(wc -l <"$out")
    xdotool mousemove "$1" "$2" click "$3"
    for ((i = 0; i < 50; i++)); do
        (($(wc -l <"$out") > before)) && break
        sleep 0.1
    done
    local got
    got=$(tail -n +"$((before + 1))" "$out" | head -n1)
    [[ $got == "$4" ]] || fail "click $3 at $1,$2: got '$got', want '$4'"
}
click 120 120 1 "press B 1 20 20"
click 160 160 1 "press A 1 60 60"
click 200 200 3 "press C 2 100 100"

# A right press on B raises it above A and moves it to 120..319 across.
click 130 130 3 "press B 2 30 30"
for ((i = 0; i < 50; i++)); do
    xvfb_shot "$shot" && color_near "$(xvfb_pixel "$shot" 310 150)" 0 255 0 0 && break
    sleep 0.1
done
check_pixel "B raised above A's square" 160 160 0 255 0 0
check_pixel "B moved right" 310 150 0 255 0 0
check_pixel "A's key where B was" 110 110 0 0 0 0
[[ $(xvfb_window_at 160 160) == "$id_b" ]] || fail "pointer over raised B is not in B"

# A middle press on B ends the program with its code.
xdotool mousemove 141 141 click 2
for ((i = 0; i < 50; i++)); do
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$probe_pid" 2>/dev/null; then
    fail "probe still running after the ending press"
else
    wait "$probe_pid"
    code=$?
    probe_pid=
    ((code == 3)) || fail "exit code $code, want 3"
fi

if ((failures)); then
    echo "--- probe output"; cat "$out"; echo "--- probe errors"; cat "$work/probe.err"
    exit 1
fi
echo "screen test passed"
