"""Finds drum onsets in raw mono s16le audio and checks their spacing."""
import struct
import sys

path, rate, expected_ms = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
data = open(path, "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
window = rate // 1000  # 1 ms energy windows
env = [max(abs(s) for s in samples[i:i + window]) for i in range(0, len(samples) - window, window)]
peak = max(env) if env else 0
if peak < 1000:
    sys.exit("recording is silent (peak %d)" % peak)
threshold = peak * 0.25
onsets, quiet = [], True
for ms, level in enumerate(env):
    if quiet and level >= threshold:
        onsets.append(ms)
        quiet = False
    elif not quiet and level < threshold * 0.2:
        # a new onset needs the sound to have died down for a while
        quiet = all(v < threshold * 0.2 for v in env[ms:ms + 20])
gaps = [b - a for a, b in zip(onsets, onsets[1:])]
print("onsets (ms):", onsets)
print("gaps (ms):", gaps)
if len(gaps) < 4:
    sys.exit("too few onsets: %d" % len(onsets))
bad = [g for g in gaps if abs(g - expected_ms) > 20]
if bad:
    sys.exit("gaps off the %d ms grid: %s" % (expected_ms, bad))
print("ok: %d onsets every %d ms" % (len(onsets), expected_ms))
