#!/usr/bin/env python3
"""Makes the demo's sounds as small 16-bit mono WAV files under game/Data/Sounds/Demo/:
a four-second music loop (a soft arpeggio that joins its own start), a short click for the
sound button and a sing-song "voice line" of warbling vowels. Run it again after changing it:
    python3 tools/generate-demo-sounds.py
"""
import math
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "game", "Data", "Sounds", "Demo")


def write_wav(name, rate, samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(header + fmt + b"data" + struct.pack("<I", len(data)) + data)


def note(frequency, t, length):
    """A plucked tone: quick attack, exponential decay, two soft harmonics."""
    if t < 0 or t >= length:
        return 0.0
    envelope = min(1.0, t / 0.01) * math.exp(-3.0 * t / length)
    phase = 2 * math.pi * frequency * t
    return envelope * (math.sin(phase) + 0.3 * math.sin(2 * phase) + 0.1 * math.sin(3 * phase)) / 1.4


def music(rate=11025, seconds=4.0):
    # Eight notes of half a second; each has faded out before the loop starts again.
    notes = [261.63, 329.63, 392.00, 523.25, 392.00, 329.63, 293.66, 246.94]
    samples = []
    for i in range(int(rate * seconds)):
        t = i / rate
        index = int(t / 0.5)
        value = note(notes[index], t - index * 0.5, 0.5)
        value += 0.5 * note(notes[index] / 2, t - (index // 2) * 1.0 - (0 if index % 2 == 0 else 0.5), 0.5)
        samples.append(0.45 * value)
    # The last milliseconds ramp to silence so the loop point does not click.
    fade = int(rate * 0.01)
    for k in range(fade):
        samples[-1 - k] *= k / fade
    return samples


def click(rate=22050, seconds=0.08):
    samples = []
    for i in range(int(rate * seconds)):
        t = i / rate
        frequency = 1800 - 9000 * t
        samples.append(0.7 * math.exp(-t / 0.015) * math.sin(2 * math.pi * frequency * t))
    return samples


def voice(rate=11025, seconds=1.6):
    # Three "syllables" whose pitch rises and falls, each a buzz shaped by two vowel formants.
    syllables = [(0.0, 0.45, 180, 220, (700, 1200)), (0.5, 0.4, 220, 200, (400, 2000)), (0.95, 0.6, 200, 150, (600, 1000))]
    samples = [0.0] * int(rate * seconds)
    for start, length, f0, f1, formants in syllables:
        phase = 0.0
        for i in range(int(rate * length)):
            t = i / rate
            pitch = f0 + (f1 - f0) * t / length
            phase += 2 * math.pi * pitch / rate
            envelope = math.sin(math.pi * t / length) ** 0.5
            value = sum(math.sin(k * phase) * (1.0 / k) * sum(math.exp(-((k * pitch - f) / 150.0) ** 2) for f in formants)
                        for k in range(1, 16))
            index = int((start + t) * rate)
            if index < len(samples):
                samples[index] += 0.35 * envelope * value
    return samples


def main():
    os.makedirs(OUT, exist_ok=True)
    write_wav("music.wav", 11025, music())
    write_wav("click.wav", 22050, click())
    write_wav("voice.wav", 11025, voice())


if __name__ == "__main__":
    main()
