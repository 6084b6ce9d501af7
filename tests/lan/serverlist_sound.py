#!/usr/bin/env python3
"""Compares what a recording of the null sink's monitor holds with the sound
the program plays: finds the bursts of sound in both (10 ms windows whose RMS
is over a threshold, gaps shorter than --gap joined) and checks that the
recording holds --count playings of the sound, each as long as the sound and
at its level; the parts of one playing that an underrun split (less than
--dropout apart) count as one, by the sound they hold.

    serverlist_sound.py SOUND.wav RECORDING.wav --count 2
Prints one line per playing; exit status 0 when all match, 1 otherwise."""
import argparse
import array
import math
import sys
import wave


def frames(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit(f"{path}: only 16-bit PCM is read")
        channels, rate = w.getnchannels(), w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    # The first channel is enough: the sound is mono, played on both.
    return data[0::channels], rate


def bursts(samples, rate, threshold, gap_ms):
    window = rate // 100
    loud = []
    for start in range(0, len(samples) - window + 1, window):
        chunk = samples[start:start + window]
        rms = math.sqrt(sum(s * s for s in chunk) / window)
        loud.append(rms > threshold)
    found, i = [], 0
    while i < len(loud):
        if not loud[i]:
            i += 1
            continue
        first = last = i
        j = i + 1
        while j < len(loud) and j - last <= gap_ms // 10:
            if loud[j]:
                last = j
            j += 1
        found.append((first, last + 1))
        i = last + 1
    result = []
    for first, end in found:
        chunk = samples[first * window:end * window]
        rms = math.sqrt(sum(s * s for s in chunk) / len(chunk))
        result.append(((end - first) * 10, rms, first * 10))
    return result


def sounds(parts, dropout_ms):
    """Joins bursts less than dropout_ms apart into one sound: a stream that a
    busy machine kept from the CPU goes silent for a moment (an underrun) and
    then plays the rest. Each sound: (ms of sound heard, RMS, start, parts)."""
    groups = []
    for part in parts:
        duration, _, at = part
        if groups and at - (groups[-1][-1][2] + groups[-1][-1][0]) < dropout_ms:
            groups[-1].append(part)
        else:
            groups.append([part])
    result = []
    for group in groups:
        heard = sum(duration for duration, _, _ in group)
        rms = math.sqrt(sum(r * r * duration for duration, r, _ in group) / heard)
        result.append((heard, rms, group[0][2], len(group)))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("sound")
    parser.add_argument("recording")
    parser.add_argument("--count", type=int, default=1)
    parser.add_argument("--threshold", type=float, default=200.0)
    parser.add_argument("--gap", type=int, default=150, help="ms of quiet joined into one burst")
    parser.add_argument("--length-tolerance", type=int, default=60, help="ms")
    parser.add_argument("--level-tolerance", type=float, default=2.0, help="dB")
    parser.add_argument("--dropout", type=int, default=1000,
                        help="ms of silence inside one playing of the sound (an underrun)")
    args = parser.parse_args()

    sound, rate = frames(args.sound)
    reference = bursts(sound, rate, args.threshold, args.gap)
    if len(reference) != 1:
        sys.exit(f"the sound itself holds {len(reference)} bursts")
    length, level, _ = reference[0]
    print(f"sound: {length} ms at RMS {level:.0f}")

    recorded, rate = frames(args.recording)
    heard = sounds(bursts(recorded, rate, args.threshold, args.gap), args.dropout)
    ok = len(heard) == args.count
    for duration, rms, at, parts in heard:
        db = 20 * math.log10(rms / level) if rms > 0 else -999
        good = abs(duration - length) <= args.length_tolerance and abs(db) <= args.level_tolerance
        ok &= good
        split = f" in {parts} parts (underruns)" if parts > 1 else ""
        print(f"heard at {at} ms: {duration} ms{split} at RMS {rms:.0f} ({db:+.1f} dB) "
              f"{'ok' if good else 'WRONG'}")
    if len(heard) != args.count:
        print(f"heard {len(heard)} sounds, expected {args.count}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
