#!/usr/bin/env bash
# Starts the real program under Xvfb with a PulseAudio null sink, paints the outer
# cell of every fourth column with the mouse, presses Play and checks that the drums
# sound every 500 ms (tempo 120, four steps a beat) and that the screen shows it.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/run HOME=$work
mkdir -m 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --load="module-null-sink sink_name=nul" --load=module-native-protocol-unix \
    >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink nul

display=
for n in $(seq 90 130); do
    if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)

# The wheel is the 491 x 507 window.
wheel_x= wheel_y=
for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
        geometry=$(xdotool getwindowgeometry --shell "$id")
        eval "$geometry"
        if [ "$WIDTH" = 491 ] && [ "$HEIGHT" = 507 ]; then wheel_x=$X wheel_y=$Y; fi
    done
    [ -n "$wheel_x" ] && break
    sleep 0.1
done
[ -n "$wheel_x" ] || { cat "$work/program.log"; echo "the wheel never showed"; exit 1; }
sleep 1.5  # the soundfont loads in the background

# Outer cells of columns 0, 4, ..., 60: centre (240 + 200 sin a, 240 - 200 cos a).
cells=$(python3 -c '
import math
k = 3.14156 / 180
for c in range(0, 64, 4):
    a = c * 5.625 * k
    print(round(240 + 200 * math.sin(a)), round(240 - 200 * math.cos(a)))')
while read -r cx cy; do
    xdotool mousemove $((wheel_x + cx)) $((wheel_y + cy)) click 1
    sleep 0.05
done <<<"$cells"

parec -d nul.monitor --format=s16le --rate=44100 --channels=1 --latency-msec=10 >"$work/rec.raw" &
parec_pid=$!
pids+=($parec_pid)
sleep 0.3
xdotool mousemove $((wheel_x + 240)) $((wheel_y + 478)) click 1
sleep 4.2
import -window root "$work/shot.png"
[ -n "${KEEP_SHOT:-}" ] && cp "$work/shot.png" "$KEEP_SHOT"
kill "$parec_pid"

pixel() { convert "$work/shot.png" -format "%[pixel:p{$1,$2}]" info:; }
cell0=$(pixel $((wheel_x + 244)) $((wheel_y + 42)))  # beside the overlay's line
# Red under the sector overlay's faint disc: (255, 50, 50) at opacity 50.
rgb=$(sed -E 's/[^0-9,]//g' <<<"$cell0")
IFS=, read -r r g b <<<"$rgb"
[ "${r:-0}" -ge 230 ] && [ "${g:-255}" -le 90 ] && [ "${b:-255}" -le 90 ] || { echo "cell 0 shows $cell0, not red"; exit 1; }
# Black outside the disc is see-through: the panel's slab below the wheel's right edge shows.
behind=$(pixel $((wheel_x + 488)) $((wheel_y + 300)))
[[ "$behind" != *"(0,0,0)"* && "$behind" != "black" ]] || { echo "black corner of the wheel is not see-through"; exit 1; }


python3 "$here/onsets.py" "$work/rec.raw" 44100 500
