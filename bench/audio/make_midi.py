"""Writes a MIDI file of one drum note every INTERVAL ms for SECONDS: the reference
player's copy of what synth_drive plays.  make_midi.py OUT SECONDS INTERVAL_MS NOTE"""
import struct
import sys

out, seconds, interval, note = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
ppq = 960  # ticks a beat at 60,000 us a beat: one tick = 62.5 us
tempo = 60000
ticks_per_ms = ppq * 1000.0 / tempo


def vlq(n):
    b = [n & 0x7F]
    n >>= 7
    while n:
        b.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(b)


track = bytearray(vlq(0) + b"\xff\x51\x03" + tempo.to_bytes(3, "big"))
last = 0
count = int(seconds * 1000 / interval)
for i in range(count):
    at = round(i * interval * ticks_per_ms)
    track += vlq(at - last) + bytes([0x99, note, 127])
    last = at
    off = round((i * interval + interval / 2) * ticks_per_ms)
    track += vlq(off - last) + bytes([0x89, note, 0])
    last = off
track += vlq(round(1500 * ticks_per_ms)) + b"\xff\x2f\x00"
with open(out, "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
