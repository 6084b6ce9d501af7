#!/usr/bin/env python3
"""Writes sounds/129.wav, the chime that announces a new server.

A RIFF WAVE of exactly 45,414 bytes: PCM, mono, 22,050 Hz, 16-bit, 22,685
samples (about 1.03 s). A major chord whose notes enter one after another
swells over the first 0.3 s, holds at full level (the largest sample values)
until 0.8 s, dies away by 1.0 s, and the rest is silence.

Standard library only: python3 res/make_sound.py
"""

import math
import pathlib
import struct

RATE = 22050
SAMPLES = 22685
SWELL_END = 0.3
HOLD_END = 0.8
SILENT_FROM = 1.0

# A major (A5, C#6, E6, A6): each note enters a little after the one before,
# so the chord opens up like a rising arpeggio while it swells.
NOTES = [(880.0, 0.00, 1.0), (1108.73, 0.07, 0.8), (1318.51, 0.14, 0.7), (1760.0, 0.21, 0.35)]


def envelope(t):
    """The level: a raised-cosine swell, a flat top and a raised-cosine fade."""
    if t < SWELL_END:
        return 0.5 - 0.5 * math.cos(math.pi * t / SWELL_END)
    if t < HOLD_END:
        return 1.0
    if t < SILENT_FROM:
        return 0.5 + 0.5 * math.cos(math.pi * (t - HOLD_END) / (SILENT_FROM - HOLD_END))
    return 0.0


def note_gain(t, start):
    """A note fades in over 40 ms from its start, so it enters without a click."""
    if t < start:
        return 0.0
    return min(1.0, (t - start) / 0.04)


def chord(t):
    value = 0.0
    for frequency, start, weight in NOTES:
        phase = 2.0 * math.pi * frequency * t
        # A touch of the second harmonic gives the tone a bell-like colour.
        value += weight * note_gain(t, start) * (math.sin(phase) + 0.15 * math.sin(2.0 * phase))
    return value


def samples():
    raw = [envelope(i / RATE) * chord(i / RATE) for i in range(SAMPLES)]
    # Scaled so that the loudest point reaches the top of the 16-bit range;
    # x * 32767.5 - 0.5 maps +1 to 32767 and -1 to -32768.
    peak_high = max(raw)
    peak_low = -min(raw)
    out = []
    for x in raw:
        if x == 0.0:
            out.append(0)
            continue
        x = x / peak_high if x > 0 else x / peak_low
        out.append(max(-32768, min(32767, round(x * 32767.5 - 0.5))))
    return out


def wave_file(data):
    pcm = struct.pack("<%dh" % len(data), *data)
    fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + fmt + struct.pack("<4sI", b"data", len(pcm)) + pcm
    return struct.pack("<4sI", b"RIFF", len(body)) + body


def main():
    target = pathlib.Path(__file__).resolve().parent / "sounds" / "129.wav"
    target.parent.mkdir(exist_ok=True)
    content = wave_file(samples())
    assert len(content) == 45414, len(content)
    target.write_bytes(content)


if __name__ == "__main__":
    main()
