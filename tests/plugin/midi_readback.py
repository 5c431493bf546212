#!/usr/bin/env python3
"""Reads a MIDI file with mido, a library other than the one that wrote it,
and prints what a host would take from it as JSON: the file's type, tracks,
resolution and every note event (absolute tick, kind, note, channel,
velocity). Exit status 1, with the reason, when mido cannot read it."""
import json
import sys

import mido


def main(path):
    try:
        midi = mido.MidiFile(path)
    except Exception as error:  # any reason mido gives: the file is no MIDI file
        print(f"mido cannot read {path}: {error}", file=sys.stderr)
        return 1

    notes = []
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type in ("note_on", "note_off"):
                notes.append([tick, message.type, message.note, message.channel, message.velocity])

    print(json.dumps({"type": midi.type, "tracks": len(midi.tracks), "ticksPerBeat": midi.ticks_per_beat,
                      "notes": notes}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
