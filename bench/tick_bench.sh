#!/usr/bin/env bash
# The per-tick cost of playing at 16 ms steps through the Qt backend, on a private
# Xvfb display: without MIDI (the screen path alone), then with the built-in
# synthesizer playing into a private PulseAudio null sink.
#   bench/tick_bench.sh build/bench/bench_tick
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=$(realpath "${1:-build/bench/bench_tick}")
source "$here/../tests/screen/xvfb.sh"
dir=$(mktemp -d)
pulse=
stop() {
    [ -n "$pulse" ] && kill "$pulse" 2>/dev/null
    xvfb_stop
    rm -rf "$dir"
}
trap stop EXIT
trap 'exit 1' TERM INT HUP
xvfb_start 1280x1024x24
export XDG_RUNTIME_DIR=$dir/run HOME=$dir
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$bench"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --load="module-null-sink sink_name=nul" --load=module-native-protocol-unix >"$dir/pulse.log" 2>&1 &
pulse=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink nul
"$bench" --system-midi
