# The real program on a private X screen with a private PulseAudio null sink; source
# from bash. session_start copies the program into a fresh program folder, starts it
# and sets WHEEL_X/WHEEL_Y and PANEL_X/PANEL_Y to its windows' screen places;
# session_stop ends everything, on every way out of the sourcing script. Also:
# click X Y [BUTTON], pixel FILE X Y.
session_pids=()
session_stop() {
    for p in "${session_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${SESSION_DIR:-}" ] && rm -rf "$SESSION_DIR"
}

trap session_stop EXIT
trap 'exit 1' TERM INT HUP

session_start() {
    local program=$1
    SESSION_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR=$SESSION_DIR/run HOME=$SESSION_DIR
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
        --load="module-null-sink sink_name=nul" --load=module-native-protocol-unix \
        >"$SESSION_DIR/pulse.log" 2>&1 &
    session_pids+=($!)
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-sink nul

    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$SESSION_DIR/display" >"$SESSION_DIR/xvfb.log" 2>&1 &
    session_pids+=($!)
    # The server writes its display number, a whole line, once it takes clients; a busy
    # machine (the sanitizer run) can take seconds for it.
    for _ in $(seq 200); do grep -q '^[0-9]\+$' "$SESSION_DIR/display" 2>/dev/null && break; sleep 0.1; done
    export DISPLAY=:$(head -n1 "$SESSION_DIR/display")
    for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { cat "$SESSION_DIR/xvfb.log"; echo "the X server never answered"; return 1; }

    PROGRAM_DIR=$SESSION_DIR/program
    mkdir -p "$PROGRAM_DIR"
    cp "$program" "$(dirname "$program")/pelkopth.ini" "$PROGRAM_DIR/"
    mkdir -p "$PROGRAM_DIR/Patterns" "$PROGRAM_DIR/Sounds Map"
    "$PROGRAM_DIR/$(basename "$program")" >"$SESSION_DIR/program.log" 2>&1 &
    PROGRAM_PID=$!
    session_pids+=($PROGRAM_PID)

    WHEEL_X= PANEL_X=
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --pid "$PROGRAM_PID" 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id")"
            if [ "$WIDTH" = 491 ] && [ "$HEIGHT" = 507 ]; then WHEEL_X=$X WHEEL_Y=$Y; fi
            if [ "$WIDTH" = 343 ] && [ "$HEIGHT" = 324 ]; then PANEL_X=$X PANEL_Y=$Y; fi
        done
        [ -n "$WHEEL_X" ] && [ -n "$PANEL_X" ] && return 0
        sleep 0.1
    done
    cat "$SESSION_DIR/program.log"
    echo "the program's windows never showed"
    return 1
}

click() { xdotool mousemove "$1" "$2" click "${3:-1}"; }

# "R,G,B" of one pixel of a screenshot.
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info: | sed -E 's/[^0-9,]//g'; }
