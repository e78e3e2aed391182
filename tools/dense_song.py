#!/usr/bin/env python3
"""Writes a dense 16-channel Standard MIDI File for render-speed comparisons.

Every channel plays a four-note chord every half beat (120 beats per minute)
for the whole song, each chord held for the half beat, and cycles the sustain
pedal (two beats down, two beats up, each channel a little later than the
one before), so that 64 to 128 voices sound at once. No program changes: every
part plays its default program.

    tools/dense_song.py [out.mid] [seconds]     (default: dense-song.mid, 60)
"""
import struct
import sys

TICKS_PER_BEAT = 96
HALF_BEAT = TICKS_PER_BEAT // 2
BEATS_PER_SECOND = 2  # 120 bpm


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def song_events(seconds):
    """(tick, order, bytes): order puts note-offs before note-ons at one tick."""
    events = []
    beats = int(seconds * BEATS_PER_SECOND)
    steps = beats * 2
    for channel in range(16):
        base = 36 + (channel * 5) % 24
        for step in range(steps):
            tick = step * HALF_BEAT
            root = base + (step * 7 + channel * 3) % 12
            chord = [root, root + 4, root + 7, root + 12 + (step % 3)]
            for k, key in enumerate(chord):
                velocity = 70 + (step * 13 + k * 7 + channel) % 50
                events.append((tick, 1, bytes([0x90 | channel, key, velocity])))
                events.append((tick + HALF_BEAT - 1, 0, bytes([0x80 | channel, key, 0])))
        # Sustain: down two beats, up two beats, each channel a sixteenth later.
        offset = channel * (TICKS_PER_BEAT // 4) // 4
        for beat in range(0, beats, 4):
            down = beat * TICKS_PER_BEAT + offset
            events.append((down, 2, bytes([0xB0 | channel, 64, 127])))
            events.append((down + 2 * TICKS_PER_BEAT, 2, bytes([0xB0 | channel, 64, 0])))
    end = steps * HALF_BEAT
    return sorted(e for e in events if e[0] <= end), end


def write(path, seconds):
    events, end = song_events(seconds)
    track = bytearray()
    tempo = 60_000_000 // (BEATS_PER_SECOND * 60)
    track += var_len(0) + bytes([0xFF, 0x51, 3]) + tempo.to_bytes(3, "big")
    now = 0
    for tick, _, data in events:
        track += var_len(tick - now) + data
        now = tick
    track += var_len(end - now) + bytes([0xFF, 0x2F, 0])
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "dense-song.mid"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    write(out, seconds)
