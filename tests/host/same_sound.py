#!/usr/bin/env python3
"""Whether the sound a window run played is the game's: what SDL's disk
audio driver wrote (48 kHz mono 16-bit) against the headless --wav and the
speaker log of the same run.

The window's sound is the synth's, following the device's clock a sample at
a time where the sound stands still, with silence where the device ran dry
and jumps where the host stalled; load changes how much of it arrives,
not what arrives. So
every stretch of sound between silences must be one the log has, in the
log's order, at its frequency (within 5 %) and no longer; the level is the
headless one; and at least half of the headless sound must have come.

A device that keeps its own time (SDL's disk driver sleeps as it likes)
takes samples at a ratio to the wall's rate, which --stats reports as the
device's ratio; the window follows it, so its pitches are the log's moved
by that ratio, either way. A jump can splice the end of one run of tones
onto the start of the next with no silence between: a stretch may span up
to three runs in a row, no longer than they are from the first's start to
the last's end.

Usage: same_sound.py DEVICE.raw HEADLESS.wav TONES.txt [DEVICE_RATIO]
"""
import array
import sys
import wave

RATE_HZ = 48000
SILENCE_FRAMES = 96  # 2 ms of zeros end a stretch
TOLERANCE = 0.05
SPLICED_RUNS = 3


def stretches(samples):
    """(first, end) frame of each stretch of sound between silences."""
    found, start, zeros = [], None, 0
    for index, sample in enumerate(samples):
        if sample != 0:
            if start is None:
                start = index
            zeros = 0
        elif start is not None:
            zeros += 1
            if zeros >= SILENCE_FRAMES:
                found.append((start, index - zeros + 1))
                start, zeros = None, 0
    if start is not None:
        found.append((start, len(samples) - zeros))
    return found


def frequency_hz(samples):
    """From the first to the last change of sign; None with fewer than three."""
    changes = [i for i in range(1, len(samples)) if (samples[i] > 0) != (samples[i - 1] > 0)]
    if len(changes) < 3:
        return None
    return (len(changes) - 1) / 2 / ((changes[-1] - changes[0]) / RATE_HZ)


def log_phrases(path):
    """(start s, end s, lowest hz, highest hz) of each run of tones in the
    log, which a silence of 2 ms or more ends."""
    entries = [tuple(int(field) for field in line.split()) for line in open(path)]
    phrases, start_us, tones_hz = [], None, []
    for (time_us, hz), (next_us, _) in zip(entries, entries[1:] + [(entries[-1][0] + 10**6, 0)]):
        if hz != 0:
            start_us = time_us if start_us is None else start_us
            tones_hz.append(hz)
        elif start_us is not None and next_us - time_us >= SILENCE_FRAMES * 10**6 // RATE_HZ:
            phrases.append((start_us / 1e6, time_us / 1e6, min(tones_hz), max(tones_hz)))
            start_us, tones_hz = None, []
    return phrases


def spliced(phrases, first, count):
    """The runs first .. first + count - 1 as one: (seconds long, lowest hz,
    highest hz), or None past the log's end."""
    if first + count > len(phrases):
        return None
    runs = phrases[first:first + count]
    return runs[-1][1] - runs[0][0], min(run[2] for run in runs), max(run[3] for run in runs)


def main(device_path, wav_path, tones_path, device_ratio="1"):
    ratio = float(device_ratio)
    low_by, high_by = (1 - TOLERANCE) * min(ratio, 1 / ratio), (1 + TOLERANCE) * max(ratio, 1 / ratio)
    device = array.array("h", open(device_path, "rb").read())
    with wave.open(wav_path) as headless_file:
        headless = array.array("h", headless_file.readframes(headless_file.getnframes()))
    if sys.byteorder != "little":
        device.byteswap()
        headless.byteswap()
    phrases = log_phrases(tones_path)

    sounding = [s for s in device if s != 0]
    if not sounding:
        return "no sound came: the device was given only silence"
    expected = [s for s in headless if s != 0]
    level = sum(abs(s) for s in sounding) / len(sounding)
    expected_level = sum(abs(s) for s in expected) / len(expected)
    if abs(level - expected_level) > TOLERANCE * expected_level:
        return f"the sound's level is {level:.0f}, the headless one's {expected_level:.0f}"

    phrase, matched_s = 0, 0.0
    for first, end in stretches(device):
        seconds = (end - first) / RATE_HZ
        hz = frequency_hz(device[first:end])
        if hz is None:
            continue  # too short to tell
        def matches(count):
            runs = spliced(phrases, phrase, count)
            if runs is None:
                return False
            length_s, lowest, highest = runs
            return lowest * low_by <= hz <= highest * high_by and seconds <= length_s * (1 + TOLERANCE) + 0.005

        while phrase < len(phrases) and not any(matches(count) for count in range(1, SPLICED_RUNS + 1)):
            phrase += 1
        if phrase == len(phrases):
            return (f"{seconds * 1000:.0f} ms of {hz:.1f} Hz at {first / RATE_HZ:.3f} s of the device's sound "
                    "is no tone of the log in its order")
        matched_s += seconds
    expected_s = len(expected) / RATE_HZ
    if matched_s < expected_s / 2:
        return f"only {matched_s:.2f} s of the game's {expected_s:.2f} s of sound came"
    print(f"{matched_s:.2f} s of the game's {expected_s:.2f} s of sound came, at level {level:.0f}")
    return None


if __name__ == "__main__":
    problem = main(*sys.argv[1:])
    if problem:
        print(problem)
        sys.exit(1)
