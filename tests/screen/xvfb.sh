# Helpers for screen tests; source this file from bash.
#   xvfb_start [WxHxD]      start Xvfb on a free display, export DISPLAY (sets XVFB_PID)
#   xvfb_stop               stop it again (safe to call twice, e.g. from a trap)
#   xvfb_shot FILE          screenshot of the whole screen as PNG
#   xvfb_pixel FILE X Y     prints "R G B" (0..255) of one pixel of a screenshot
#   color_near "R G B" R G B [TOL]   true when every channel is within TOL (default 8)
#   wait_for PATTERN FILE [SECONDS]  waits until a line of FILE matches the grep pattern
#   xvfb_window_at X Y      prints the X window id under the pointer after moving it to X Y
#   xvfb_window_named NAME  prints the id of the window whose title is exactly NAME
# Callers stop the server on every way out:
#   trap xvfb_stop EXIT; trap 'exit 1' TERM INT HUP

XVFB_PID=
XVFB_LOG=

xvfb_start() {
    local screen=${1:-1280x1024x24} numfile tries
    numfile=$(mktemp)
    XVFB_LOG=$(mktemp)
    # -displayfd lets the server pick a free display itself, so parallel tests never collide.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$numfile" >"$XVFB_LOG" 2>&1 &
    XVFB_PID=$!
    for ((tries = 0; tries < 100; tries++)); do
        if [[ -s $numfile ]] && grep -q '^[0-9]\+$' "$numfile"; then break; fi
        if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
        sleep 0.1
    done
    if ! grep -q '^[0-9]\+$' "$numfile"; then
        echo "xvfb_start: Xvfb did not start:" >&2
        cat "$XVFB_LOG" >&2
        rm -f "$numfile"
        xvfb_stop
        return 1
    fi
    export DISPLAY=":$(head -n1 "$numfile")"
    rm -f "$numfile"
    for ((tries = 0; tries < 100; tries++)); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "xvfb_start: display $DISPLAY does not answer" >&2
    xvfb_stop
    return 1
}

xvfb_stop() {
    if [[ -n $XVFB_PID ]]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=
    fi
    [[ -n $XVFB_LOG ]] && rm -f "$XVFB_LOG"
    XVFB_LOG=
    return 0
}

xvfb_shot() {
    import -window root "png:$1"
}

xvfb_pixel() {
    local f="p{$2,$3}"
    convert "$1" -format "%[fx:round(255*$f.r)] %[fx:round(255*$f.g)] %[fx:round(255*$f.b)]" info:
}

color_near() {
    local r g b tol=${5:-8}
    read -r r g b <<<"$1"
    (( ${r:-999} - $2 <= tol && $2 - ${r:-999} <= tol &&
       ${g:-999} - $3 <= tol && $3 - ${g:-999} <= tol &&
       ${b:-999} - $4 <= tol && $4 - ${b:-999} <= tol ))
}

wait_for() {
    local pattern=$1 file=$2 seconds=${3:-10} i
    for ((i = 0; i < seconds * 10; i++)); do
        grep -q -- "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

xvfb_window_at() {
    xdotool mousemove "$1" "$2" >/dev/null
    xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'
}

xvfb_window_named() {
    xdotool search --name "^$1\$" 2>/dev/null | head -n1
}
