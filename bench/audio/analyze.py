"""Onsets, interval deviations and drop-outs of one recording made by record.py.

analyze.py OUT RATE INTERVAL_MS [PRESS_MS [DRIVE_LOG]] prints "key value" lines: onsets
found, the deviation of onset intervals from INTERVAL_MS (p50, p99, max, in ms),
intervals lost (a note missing or merged), silence gaps (runs of at least 1 ms of exact
zeros that cut off a sound rather than end its decay) and their total length, with
PRESS_MS (monotonic ms) the time from it to the first onset leaving the server, and
with DRIVE_LOG (synth_drive's report) how late the two notes of the worst interval
were sent: a note sent later than the device's latency allows is heard late.
"""
import array
import sys

out, rate, interval = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
press = float(sys.argv[4]) if len(sys.argv) > 4 else None
sends = None
if len(sys.argv) > 5:
    for line in open(sys.argv[5]):
        if line.startswith("send_late_ms "):
            sends = [float(v) for v in line.split()[1:]]
x = array.array("h")
with open(out + ".raw", "rb") as f:
    x.frombytes(f.read())
ms = rate / 1000.0

# An onset: the first sample at a tenth of the loudest after a third of an interval
# below it. The same note at the same velocity crosses it at the same point of its
# sample every time, so intervals between crossings are intervals between notes.
peak = max(max(x), -min(x))
if peak < 1000:
    sys.exit("recording is silent (peak %d)" % peak)
thr = peak // 10
quiet_needed = int(interval * ms / 3)
onsets, quiet = [], quiet_needed
for n, v in enumerate(x):
    if v >= thr or -v >= thr:
        if quiet >= quiet_needed:
            onsets.append(n)
        quiet = 0
    else:
        quiet += 1

devs, lost, worst = [], 0, (-1.0, 0)
for i, (a, b) in enumerate(zip(onsets, onsets[1:])):
    d = (b - a) / ms - interval
    if abs(d) > interval / 2:
        lost += 1
    else:
        devs.append(abs(d))
        worst = max(worst, (abs(d), i))
devs.sort()


def q(p):
    return devs[min(len(devs) - 1, int(p * len(devs)))] if devs else float("nan")


gaps, gap_ms, run, last = 0, 0.0, 0, 0
start, end = (onsets[0], onsets[-1]) if onsets else (0, 0)
for n in range(start, end):
    v = x[n]
    if v == 0:
        run += 1
        continue
    if run >= ms and abs(last) >= 64:
        gaps += 1
        gap_ms += run / ms
    run, last = 0, v

print("onsets", len(onsets))
print("interval_dev_p50_ms %.3f" % q(0.5))
print("interval_dev_p99_ms %.3f" % q(0.99))
print("interval_dev_max_ms %.3f" % (devs[-1] if devs else float("nan")))
print("intervals_lost", lost)
print("gaps", gaps)
print("gap_ms %.1f" % gap_ms)
if sends is not None and lost == 0 and worst[1] + 1 < len(sends):
    # With no note lost, onset i is note i.
    print("worst_interval_send_late_ms %.3f" % max(sends[worst[1]], sends[worst[1] + 1]))
print("peak_dbfs %.1f" % (20 * __import__("math").log10(peak / 32768.0)))
if press is not None and onsets:
    # When the sink consumed the onset's sample (a null sink's monitor gets each block
    # as the sink mixes it, which is when the sound leaves the server): the arrival of
    # the recorder's chunk that holds it, late by at most the recorder's latency.
    for line in open(out + ".times"):
        frames, t = line.split()
        if int(frames) > onsets[0]:
            print("press_to_onset_ms %.1f" % (float(t) * 1000 - press))
            break
