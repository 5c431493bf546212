#!/usr/bin/env python3
"""Renders a model's pattern through a General MIDI kit at Feel 0 and 100 %
and measures, from the audio, where each hit starts against the sixteenth grid.

For each voice alone (kick, snare, closed hi-hat), orvo-vuded renders the
pattern as the plug-in plays it, FluidSynth plays the file through the GM
sound font, and the onsets found in the audio are matched to the file's
note-ons. The figures: per voice and feel, how many hits were heard, the mean
and spread of the heard onsets off the grid, and how far the heard onsets lie
from where the file put them (both in sixteenths, after the kit's own
latency, measured at Feel 0, is taken off).

    /usr/bin/python3 scripts/render-feel.py [--tool PATH] [--models DIR] [--model N]
                           [--bars N] [--tempo BPM] [--seed N] [--keep DIR]

A pattern loops with the same draws, so one voice at one place in the bar
keeps its offset from bar to bar: the spread is that of the places and
variations, not of the loops.
"""
import argparse
import array
import os
import statistics
import subprocess
import sys
import tempfile
import wave

import mido

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
VOICES = [("BD", "kick"), ("SD", "snare"), ("CH", "closed hi-hat")]
ALL_CODES = ["BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY"]
SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 48000


def render_midi(args, code, feel, path):
    sets = ["feel=%d" % feel] + ["enabled%s=%d" % (c, 1 if c == code else 0) for c in ALL_CODES]
    command = [args.tool, "render", "--models", args.models, "--model", str(args.model), "--seed", str(args.seed),
               "--tempo", str(args.tempo), "--bars", str(args.bars), "-o", path]
    for s in sets:
        command += ["--set", s]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def note_ons(path, tempo):
    midi = mido.MidiFile(path)
    seconds_per_tick = 60.0 / tempo / midi.ticks_per_beat
    ons, tick = [], 0
    for message in midi.tracks[0]:
        tick += message.time
        if message.type == "note_on" and message.velocity > 0:
            ons.append(tick * seconds_per_tick)
    return ons


def synthesize(midi_path, wav_path):
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "1.0", "-r", str(RATE), "-F", wav_path, SOUND_FONT, midi_path],
                   check=True, stdout=subprocess.DEVNULL)


def samples(wav_path):
    with wave.open(wav_path) as w:
        assert w.getsampwidth() == 2, "16-bit audio expected"
        channels, rate = w.getnchannels(), w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    mono = [abs(data[i]) for i in range(0, len(data), channels)]
    return mono, rate


def onsets(mono, rate):
    """Where a hit starts: a 1 ms frame much louder than the 10 ms before it,
    refined to the first sample above a fifth of the hit's early peak."""
    frame = rate // 1000
    energy = [max(mono[i:i + frame] or [0]) for i in range(0, len(mono), frame)]
    floor = max(energy) * 0.02
    found, last = [], -1000
    for k in range(10, len(energy)):
        before = max(energy[k - 10:k])
        if energy[k] > floor and energy[k] > 4 * before + 1 and k - last > 40:
            start = (k - 1) * frame
            peak = max(mono[start:start + 5 * frame])
            first = next(i for i in range(start, start + 5 * frame) if mono[i] >= peak * 0.2)
            found.append(first / rate)
            last = k
    return found


def measure(args, code, feel, work):
    midi_path = os.path.join(work, "%s-%d.mid" % (code, feel))
    wav_path = os.path.join(work, "%s-%d.wav" % (code, feel))
    render_midi(args, code, feel, midi_path)
    synthesize(midi_path, wav_path)
    planned = note_ons(midi_path, args.tempo)
    heard = onsets(*samples(wav_path))
    pairs = []
    for p in planned:
        nearest = min(heard, key=lambda h: abs(h - p), default=None)
        if nearest is not None and abs(nearest - p) < 0.03:
            pairs.append((p, nearest))
    return planned, pairs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "tools", "orvo-vuded"))
    parser.add_argument("--models", default=os.path.join(ROOT, "models"))
    parser.add_argument("--model", type=int, default=0)
    parser.add_argument("--bars", type=int, default=8)
    parser.add_argument("--tempo", type=float, default=100.0)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--keep", help="a folder to keep the MIDI and audio files in")
    args = parser.parse_args()

    sixteenth = 15.0 / args.tempo
    work = args.keep or tempfile.mkdtemp(prefix="orvo-feel-")
    os.makedirs(work, exist_ok=True)

    print("model %d, %g BPM, %d bars, seed %d; offsets in sixteenths (negative: early)" %
          (args.model, args.tempo, args.bars, args.seed))
    print("| voice | feel | hits heard | heard mean | heard spread | heard - file |")
    print("|---|---|---|---|---|---|")
    for code, name in VOICES:
        latency = None
        for feel in (0, 100):
            planned, pairs = measure(args, code, feel, work)
            if not pairs:
                print("| %s | %d %% | 0 of %d | | | |" % (name, feel, len(planned)))
                continue
            if latency is None:
                latency = statistics.median(h - p for p, h in pairs)
            off_grid = [((h - latency) - round((h - latency) / sixteenth) * sixteenth) / sixteenth for p, h in pairs]
            against_file = [((h - latency) - p) / sixteenth for p, h in pairs]
            print("| %s | %d %% | %d of %d | %+.3f | %.3f | %.3f |" %
                  (name, feel, len(pairs), len(planned), statistics.mean(off_grid),
                   statistics.pstdev(off_grid), statistics.mean(abs(d) for d in against_file)))
    if not args.keep:
        print("(files in %s)" % work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
