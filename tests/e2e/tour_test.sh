#!/usr/bin/env bash
# A first session as the README tells it, on the real program under Xvfb: swatches and
# presses paint and erase, Shift and Alt presses on the sectors select, paste, undo and
# redo, a double-click on "3/4" clears the wheel, the slide handle moves the panel and
# "x" ends the program. With KEEP_SHOT=<file.png> the painted, playing wheel is kept
# as a picture (the README's is docs/omnel-quillet.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"
session_start "$1"

fail() { echo "$*"; exit 1; }
# Centre of a cell, column c and ring r (0 outer to 3 inner), at a column step.
cell_xy() {
    awk -v c="$1" -v r="$2" -v step="${3:-5.625}" 'BEGIN {
        split("200 180 162 147", R, " "); a = c * step * 3.14156 / 180
        printf "%d %d\n", 240 + R[r + 1] * sin(a) + 0.5, 240 - R[r + 1] * cos(a) + 0.5 }'
}
# A point well inside sector k, between the cells and the centre.
sector_xy() {
    awk -v k="$1" 'BEGIN { a = (k * 22.5 + 11.25) * 3.14159265 / 180
        printf "%d %d\n", 240 + 100 * sin(a) + 0.5, 240 - 100 * cos(a) + 0.5 }'
}
on_wheel() { local x y; read -r x y; echo $((WHEEL_X + x)) $((WHEEL_Y + y)); }
press_cell() {  # column ring [button]
    local x y
    read -r x y <<<"$(cell_xy "$1" "$2" | on_wheel)"
    xdotool mousemove "$x" "$y" click "${3:-1}"
}
press_sector() {  # sector modifier button
    local x y
    read -r x y <<<"$(sector_xy "$1" | on_wheel)"
    xdotool mousemove "$x" "$y" keydown "$2" click "$3" keyup "$2"
}
swatch() { click $((PANEL_X + 104)) $((PANEL_Y + 60 + 32 * $1)); }
shown() {  # column ring [step]: "R,G,B" of the cell as the screen shows it
    local x y
    read -r x y <<<"$(cell_xy "$1" "$2" "${3:-5.625}" | on_wheel)"
    import -window root "$SESSION_DIR/shot.png"
    pixel "$SESSION_DIR/shot.png" "$x" "$y"
}
# Waits up to two seconds for a cell to show what the test expects.
is_white() { [ "$1" = "255,255,255" ]; }
not_red() { ! is_red "$1"; }
is_red() { local r g b; IFS=, read -r r g b <<<"$1"; [ "$r" -ge 230 ] && [ "$g" -le 90 ] && [ "$b" -le 90 ]; }
expect() {  # test column ring what [step]
    local seen
    for _ in $(seq 20); do
        seen=$(shown "$2" "$3" "${5:-5.625}")
        "$1" "$seen" && return 0
        sleep 0.1
    done
    fail "$4: cell $2/$3 shows $seen"
}

# A beat: hi-hat (blue, row 7) on every other column of the outer ring, snare (cyan,
# row 3) on beats 2 and 4, kick (red, row 0) on 1, 3 and the "and" of 3.
swatch 7
for c in $(seq 1 2 63); do press_cell "$c" 0; done
swatch 3
for c in 4 12 20 28 36 44 52 60; do press_cell "$c" 1; done
swatch 0
for c in 0 8 10 16 24 26 32 40 42 48 56 58; do press_cell "$c" 2; done
expect is_red 10 2 "a left press paints the brush colour"

if [ -n "${KEEP_SHOT:-}" ]; then
    click $((WHEEL_X + 240)) $((WHEEL_Y + 478))   # Play
    sleep 1.3
    import -window root "$SESSION_DIR/full.png"
    # The wheel and the panel beside it.
    convert "$SESSION_DIR/full.png" -crop "$((PANEL_X + 343 - WHEEL_X))x507+$WHEEL_X+$WHEEL_Y" +repage "$KEEP_SHOT"
    click $((WHEEL_X + 240)) $((WHEEL_Y + 478))   # Stop
fi

press_cell 26 2 3
expect is_white 26 2 "a right press erases"

# Sector 2 (columns 8 to 11) holds a kick on column 10; select it and paste it into
# sector 5 (columns 20 to 23), which has none. (The cells on columns 0, 4, 8, ... lie
# under the overlays' sector lines, so the checks read the others.)
press_sector 2 shift 1
sleep 0.3
press_sector 5 shift 3
expect is_red 22 2 "Shift and a right press paste the selected sector"
press_sector 9 alt 1
expect is_white 22 2 "Alt and a left press undo the paste"
press_sector 9 alt 3
expect is_red 22 2 "Alt and a right press redo it"

xdotool mousemove $((WHEEL_X + 305)) $((WHEEL_Y + 454)) click --repeat 2 --delay 80 1   # "3/4"
expect not_red 10 2 "a double-click on 3/4 clears the wheel"
expect is_white 13 2 "the 3/4 grid is drawn empty" 7.5

panel_left() {
    for w in $(xdotool search --onlyvisible --pid "$PROGRAM_PID" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        if [ "$WIDTH" = 343 ]; then echo "$X"; return; fi
    done
}
slide() {  # clicks the handle and waits for the panel to stop moving
    local last now
    click $((WHEEL_X + 472)) $((WHEEL_Y + 244))
    last=$(panel_left)
    for _ in $(seq 30); do
        sleep 0.4
        now=$(panel_left)
        [ "$now" = "$last" ] && break
        last=$now
    done
    echo "$now"
}
out=$(panel_left)
in=$(slide)
[ "$in" -lt $((out - 200)) ] || fail "the slide handle did not move the panel in: $out to $in"
sleep 1  # a second click soon after the first would be a double-click
back=$(slide)
[ "$back" = "$out" ] || fail "the slide handle did not move the panel back: $in to $back, not $out"

click $((PANEL_X + 288)) $((PANEL_Y + 65))   # "x"
for _ in $(seq 30); do kill -0 "$PROGRAM_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PROGRAM_PID" 2>/dev/null && fail "x did not end the program"
code=0
wait "$PROGRAM_PID" || code=$?
[ "$code" = 0 ] || fail "the program ended with $code"
echo "ok: painted, erased, pasted, undid, redid, cleared, slid, closed"
