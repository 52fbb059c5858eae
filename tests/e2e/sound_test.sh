#!/usr/bin/env bash
# Starts the real program under Xvfb with a PulseAudio null sink, paints the outer
# cell of every fourth column with the mouse, presses Play and checks that the drums
# sound every 500 ms (tempo 120, four steps a beat) and that the screen shows it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"
session_start "$1"
sleep 1.5  # the soundfont loads in the background

# Outer cells of columns 0, 4, ..., 60: centre (240 + 200 sin a, 240 - 200 cos a).
cells=$(python3 -c '
import math
k = 3.14156 / 180
for c in range(0, 64, 4):
    a = c * 5.625 * k
    print(round(240 + 200 * math.sin(a)), round(240 - 200 * math.cos(a)))')
while read -r cx cy; do
    click $((WHEEL_X + cx)) $((WHEEL_Y + cy))
    sleep 0.05
done <<<"$cells"

parec -d nul.monitor --format=s16le --rate=44100 --channels=1 --latency-msec=10 >"$SESSION_DIR/rec.raw" &
parec_pid=$!
session_pids+=($parec_pid)
sleep 0.3
click $((WHEEL_X + 240)) $((WHEEL_Y + 478))
sleep 4.2
import -window root "$SESSION_DIR/shot.png"
[ -n "${KEEP_SHOT:-}" ] && cp "$SESSION_DIR/shot.png" "$KEEP_SHOT"
kill "$parec_pid"

# Red under the sector overlay's faint disc, beside the overlay's line: (255, 50, 50).
IFS=, read -r r g b <<<"$(pixel "$SESSION_DIR/shot.png" $((WHEEL_X + 244)) $((WHEEL_Y + 42)))"
[ "${r:-0}" -ge 230 ] && [ "${g:-255}" -le 90 ] && [ "${b:-255}" -le 90 ] || { echo "cell 0 shows $r,$g,$b, not red"; exit 1; }
# Black outside the disc is see-through: the panel's slab below the wheel's right edge shows.
behind=$(pixel "$SESSION_DIR/shot.png" $((WHEEL_X + 488)) $((WHEEL_Y + 300)))
[ "$behind" != "0,0,0" ] || { echo "black corner of the wheel is not see-through"; exit 1; }

python3 "$here/onsets.py" "$SESSION_DIR/rec.raw" 44100 500
