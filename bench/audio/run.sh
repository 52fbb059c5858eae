#!/usr/bin/env bash
# The built-in synthesizer as users hear it, on a private PulseAudio null sink whose
# monitor is recorded and timed to the sample:
#  - the real program, stopped: CPU of the whole process and its wake-ups; then
#    playing: resident memory after SECONDS;
#  - the real device 0 (synth_drive) playing one drum note every 64 ms, and FluidSynth's
#    own player playing a MIDI file of the same notes as the reference (its whole
#    process's CPU and wake-ups too), once on an idle machine and once with every core
#    busy (stress-ng).
# bench/audio/run.sh BUILD_DIR [SECONDS]   (scripts/deps bench installs the player
# and stress-ng; without them those parts are skipped)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}
drive=$build/bench/synth_drive
[ -x "$drive" ] || drive=$build/synth_drive
interval=64
note=${NOTE:-75}
rate=44100
source "$here/../../tests/e2e/session.sh"
stress_pid=
cleanup() { [ -n "$stress_pid" ] && kill "$stress_pid" 2>/dev/null; session_stop; }
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

task_usage() {  # "cpu_ticks context_switches" of every thread of process $1
    local cpu=0 sw=0 t
    for t in /proc/"$1"/task/*; do
        read -r -a f <<<"$(sed 's/.*) //' "$t/stat")"
        cpu=$((cpu + f[11] + f[12]))
        sw=$((sw + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$t/status")))
    done
    echo "$cpu $sw"
}

echo "== the program, stopped for 10 s, then playing for $seconds s"
session_start "$build/omnel-quillet"
sleep 3  # the soundfont loads in the background
read -r c0 s0 <<<"$(task_usage "$PROGRAM_PID")"
sleep 10
read -r c1 s1 <<<"$(task_usage "$PROGRAM_PID")"
hz=$(getconf CLK_TCK)
echo "program_stopped_cpu_percent $(python3 -c "print('%.2f' % (($c1 - $c0) / $hz / 10 * 100))")"
echo "program_stopped_wakeups_per_s $(( (s1 - s0) / 10 ))"
# The outer cell of every fourth column, then Play (as the sound test does).
python3 -c '
import math
for c in range(0, 64, 4):
    a = c * 5.625 * 3.14156 / 180
    print(round(240 + 200 * math.sin(a)), round(240 - 200 * math.cos(a)))' |
while read -r cx cy; do click $((WHEEL_X + cx)) $((WHEEL_Y + cy)); sleep 0.05; done
click $((WHEEL_X + 240)) $((WHEEL_Y + 478))
sleep "$seconds"
echo "program_playing_rss_mb $(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' /proc/"$PROGRAM_PID"/status)"
kill "$PROGRAM_PID"
wait "$PROGRAM_PID" 2>/dev/null || true

echo "== device 0 open, nothing sent, 10 s"
"$drive" idle 10 | grep -v rss

python3 "$here/make_midi.py" "$SESSION_DIR/notes.mid" "$seconds" "$interval" "$note"
soundfont=/usr/share/sounds/sf2/default-GM.sf2
for load in idle busy; do
    if [ "$load" = busy ]; then
        command -v stress-ng >/dev/null || { echo "no stress-ng: busy runs skipped"; break; }
        stress-ng --cpu "$(nproc)" --quiet &
        stress_pid=$!
        sleep 1
    fi
    echo "== device 0, one note every $interval ms for $seconds s, $load machine"
    python3 "$here/record.py" nul.monitor $rate "$SESSION_DIR/ours-$load" &
    rec=$!
    sleep 0.5
    "$drive" play "$seconds" "$interval" "$note" >"$SESSION_DIR/drive.txt"
    kill "$rec"; wait "$rec" 2>/dev/null || true
    grep -Ev '^(press|send_late_ms) ' "$SESSION_DIR/drive.txt"
    [ -n "${KEEP_DIR:-}" ] && cp "$SESSION_DIR/ours-$load".* "$SESSION_DIR/drive.txt" "$KEEP_DIR/"
    python3 "$here/analyze.py" "$SESSION_DIR/ours-$load" $rate $interval \
        "$(awk '/^press/ {print $2}' "$SESSION_DIR/drive.txt")" "$SESSION_DIR/drive.txt"
    echo "== device 0, a note every 16 ms step for $seconds s, $load machine: CPU"
    "$drive" play "$seconds" 16 "$note" | grep -E '^(device|process)_'

    if command -v fluidsynth >/dev/null; then
        echo "== reference player, the same notes from a MIDI file, $load machine"
        python3 "$here/record.py" nul.monitor $rate "$SESSION_DIR/ref-$load" &
        rec=$!
        sleep 0.5
        fluidsynth -a pulseaudio -n -i -q "$soundfont" "$SESSION_DIR/notes.mid" >/dev/null 2>&1 &
        player=$!
        sleep 2
        echo "reference_rss_mb $(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' /proc/$player/status)"
        # Its whole process while it plays, from 2 s in to 1 s before the last note.
        read -r c0 s0 <<<"$(task_usage "$player")"
        window=$((seconds - 3))
        sleep "$window"
        read -r c1 s1 <<<"$(task_usage "$player")"
        echo "reference_cpu_percent $(python3 -c "print('%.2f' % (($c1 - $c0) / $hz / $window * 100))")"
        echo "reference_wakeups_per_s $(( (s1 - s0) / window ))"
        wait "$player" || true
        kill "$rec"; wait "$rec" 2>/dev/null || true
        python3 "$here/analyze.py" "$SESSION_DIR/ref-$load" $rate $interval
    fi
done
