#!/usr/bin/env python3
"""Writes the alarm sound: three short two-tone beeps, 16-bit mono PCM at 22050 Hz.

Usage: make-alarm-wav.py OUTPUT
"""
import math
import struct
import sys
import wave

RATE = 22050
AMPLITUDE = 0.6 * 32767
# (frequency in Hz, duration in s); frequency 0 is silence.
PATTERN = [(1568, 0.12), (1175, 0.12), (0, 0.06)] * 3


def samples():
    for frequency, duration in PATTERN:
        count = int(RATE * duration)
        fade = int(RATE * 0.005)  # short ramps so the tones start and stop without clicks
        for n in range(count):
            if frequency == 0:
                yield 0
                continue
            envelope = min(1.0, n / fade, (count - 1 - n) / fade)
            yield int(round(AMPLITUDE * envelope * math.sin(2 * math.pi * frequency * n / RATE)))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    frames = b"".join(struct.pack("<h", value) for value in samples())
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    main()
