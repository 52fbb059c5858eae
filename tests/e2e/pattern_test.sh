#!/usr/bin/env bash
# Saves a painted pattern through the real save dialog, clears the wheel, loads the
# pattern back through the real open dialog, and checks the file and the screen.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"
session_start "$1"

# The dialog: the one window of the program that is neither the panel nor the wheel.
dialog() {
    for _ in $(seq 50); do
        for id in $(xdotool search --onlyvisible --pid "$PROGRAM_PID" 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id")"
            if [ "$WIDTH" != 491 ] && [ "$WIDTH" != 343 ]; then echo "$id"; return 0; fi
        done
        sleep 0.1
    done
    echo "no dialog showed" >&2
    return 1
}
answer() {  # types a name into the dialog and accepts it
    local id
    id=$(dialog)
    sleep 0.5
    xdotool windowfocus --sync "$id"
    xdotool type --delay 20 "$1"
    xdotool key Return
    sleep 0.8
}
cell() {  # the outer cell of column 2, as shown
    import -window root "$SESSION_DIR/shot.png"
    pixel "$SESSION_DIR/shot.png" $((WHEEL_X + 279)) $((WHEEL_Y + 42))
}

# Green from row 1's swatch, on the outer cell of column 2 (centre 279.2, 41.9).
click $((PANEL_X + 95)) $((PANEL_Y + 86))
sleep 0.6
click $((WHEEL_X + 279)) $((WHEEL_Y + 42))
sleep 0.3
painted=$(cell)

click $((PANEL_X + 50)) $((PANEL_Y + 286))   # "Save"
answer "song"
saved=$(find "$PROGRAM_DIR/Sounds Map" -type f | head -n 1)
[ -n "$saved" ] || { echo "nothing was saved"; ls -la "$PROGRAM_DIR/Sounds Map"; exit 1; }
size=$(stat -c %s "$saved")
[ "$size" = 1074 ] || { echo "saved $size bytes, not 1074"; exit 1; }
# Cell 8 (column 2, outer ring) holds green, 65280: bytes 00 FF 00 00 at offset 32.
[ "$(od -An -tx1 -j32 -N4 "$saved" | tr -d ' ')" = "00ff0000" ] || { echo "cell 8 is not green in the file"; exit 1; }

xdotool mousemove $((WHEEL_X + 185)) $((WHEEL_Y + 454)) click --repeat 2 --delay 80 1   # double-click "4/4"
sleep 0.5
cleared=$(cell)
[ "$cleared" != "$painted" ] || { echo "the switch did not clear the cell"; exit 1; }

click $((PANEL_X + 60)) $((PANEL_Y + 264))   # "Load"
answer "$saved"
loaded=$(cell)
[ "$loaded" = "$painted" ] || { echo "after the load the cell shows $loaded, not $painted"; exit 1; }
echo "ok: saved $(basename "$saved"), cleared, loaded back"
