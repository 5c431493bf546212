#!/usr/bin/env python3
"""The command-line tool as a user runs it: its files read back with mido, a
MIDI library that is not the one the tool writes with, and its errors."""
import os
import subprocess
import sys
import tempfile
import unittest

import mido

TOOL = sys.argv.pop(1)
MODELS = sys.argv.pop(1)


def run(*args, **kwargs):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, **kwargs)


def notes(path):
    """(tick, type, note) of every note event, and the file's properties."""
    midi = mido.MidiFile(path)
    events, tick = [], 0
    for msg in midi.tracks[0]:
        tick += msg.time
        if msg.type in ("note_on", "note_off"):
            events.append((tick, msg.type, msg.note, msg.channel))
    return midi, events


class ToolOutput(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.out = lambda name: os.path.join(self.dir.name, name)

    def tearDown(self):
        self.dir.cleanup()

    def test_generate_writes_the_export_format(self):
        r = run("generate", "--models", MODELS, "--seed", "7", "-o", self.out("g.mid"))
        self.assertEqual(r.returncode, 0, r.stderr)
        midi, events = notes(self.out("g.mid"))
        self.assertEqual(midi.type, 1)
        self.assertEqual(len(midi.tracks), 1)
        self.assertEqual(midi.ticks_per_beat, 480)
        self.assertEqual(midi.tracks[0][0].type, "track_name")
        self.assertEqual(midi.tracks[0][0].name, "Orvo Vuded Pattern")
        self.assertGreater(len(events), 8)
        self.assertTrue(all(channel == 9 for *_, channel in events))
        for tick, kind, _, _ in events:
            if kind == "note_on":
                self.assertEqual(tick % 120, 0)   # straight sixteenths at swing 50
        self.assertLess(max(t for t, *_ in events), 16 * 120)

    def test_render_plays_what_generate_exports(self):
        args = ["--models", MODELS, "--model", "Quiet Ember", "--seed", "3", "--set", "variationtype=beam",
                "--set", "densityMain=80"]
        self.assertEqual(run("generate", *args, "-o", self.out("g.mid")).returncode, 0)
        r = run("render", *args, "--bars", "4", "--tempo", "120", "--sample-rate", "48000", "-o", self.out("r.mid"))
        self.assertEqual(r.returncode, 0, r.stderr)
        _, exported = notes(self.out("g.mid"))
        midi, rendered = notes(self.out("r.mid"))
        self.assertTrue(any(m.type == "set_tempo" for m in midi.tracks[0]))
        ons = lambda evs: sorted((t, n) for t, k, n, _ in evs if k == "note_on")
        offs = lambda evs: sorted((t, n) for t, k, n, _ in evs if k == "note_off")
        expected_on = sorted((t + bar * 1920, n) for bar in range(4) for t, n in ons(exported))
        self.assertEqual(ons(rendered), expected_on)
        # 2995 samples at 120 BPM and 48 kHz is 59.9 ticks.
        expected_off = sorted((t + bar * 1920, n) for bar in range(4) for t, n in offs(exported))
        self.assertEqual(offs(rendered), expected_off)

    def test_seed_makes_generate_reproducible(self):
        for name in ("a.mid", "b.mid"):
            self.assertEqual(run("generate", "--models", MODELS, "--seed", "42", "--set", "temperature=1.3",
                                 "-o", self.out(name)).returncode, 0)
        with open(self.out("a.mid"), "rb") as a, open(self.out("b.mid"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        others = set()
        for seed in ("1", "2", "3"):
            run("generate", "--models", MODELS, "--seed", seed, "-o", self.out("c.mid"))
            with open(self.out("c.mid"), "rb") as c:
                others.add(c.read())
        self.assertGreater(len(others), 1)

    def test_beam_variations_that_fell_silent_now_play(self):
        # Seeds whose beam generations once wrote a file without a note.
        for seed in ("68", "142"):
            with self.subTest(seed=seed):
                r = run("generate", "--models", MODELS, "--seed", seed, "--set", "variationtype=1", "-o", self.out("b.mid"))
                self.assertEqual(r.returncode, 0, r.stderr)
                _, events = notes(self.out("b.mid"))
                self.assertTrue(any(kind == "note_on" for _, kind, _, _ in events))

    def test_measuring_tool_reads_real_and_generated_bars(self):
        def write_take(path, snare_steps, hand=42, lone_ride_bars=()):
            track = mido.MidiTrack()
            events = []
            for bar in range(4):
                for step in range(16):
                    tick = (bar * 16 + step) * 24
                    pitches = [hand] if step % 2 == 0 else []
                    pitches += [36] if step in (0, 8) else []
                    pitches += [38] if step in snare_steps else []
                    pitches += [51] if bar in lone_ride_bars and step == 0 else []
                    events += [(tick, "note_on", p) for p in pitches] + [(tick + 12, "note_off", p) for p in pitches]
            last = 0
            for tick, kind, pitch in sorted(events):
                track.append(mido.Message(kind, channel=9, note=pitch, velocity=100, time=tick - last))
                last = tick
            midi = mido.MidiFile(ticks_per_beat=96)
            midi.tracks.append(track)
            midi.save(path)

        write_take(self.out("backbeat.mid"), (4, 12), lone_ride_bars=(2,))
        write_take(self.out("ride.mid"), (4, 12), hand=51)
        write_take(self.out("offbeat.mid"), (6, 14))
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "measure-grooves.py")
        r = subprocess.run([sys.executable, script, os.path.join(MODELS, "0.bin"), self.out("backbeat.mid"), self.out("ride.mid"),
                            "--train", self.out("offbeat.mid"), "--seeds", "3", "--grid", "1", "--vuded", TOOL,
                            "--trainer", os.path.join(os.path.dirname(TOOL), "orvo-train")],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = {line[:44].strip(): line[44:].split() for line in r.stdout.splitlines()}
        # parallel, beam and real shares: the real take has the backbeat and
        # time on every eighth in all four bars, and none of them was trained.
        self.assertEqual(lines["kick on 1, snare, rim or clap on 2 and 4"][4:6], ["100.0", "%"])
        self.assertEqual(lines["time-keeping on all eight eighths"][4:6], ["100.0", "%"])
        self.assertEqual(lines["bars found verbatim in the training files"][4:6], ["0.0", "%"])
        # The right hand: four bars on the hats, one of them with a lone ride
        # hit on the one, and four on the ride.
        self.assertEqual(lines["ride keeps time (4 or more ride hits)"][4:6], ["50.0", "%"])
        self.assertEqual(lines["hats keep time (4 or more hat hits)"][4:6], ["50.0", "%"])
        self.assertEqual(lines["1 or 2 stray ride hits"][4:6], ["12.5", "%"])
        self.assertEqual(lines["ride hits per bar"][2], "4.12")
        self.assertIn("24 bars", r.stdout)  # 3 generations of 8 variations per mode
        self.assertIn("bits per step on 2 held-out files", r.stdout)
        self.assertIn("parallel bar 1 (seed 1, variation 0)", r.stdout)

    def test_seed_decides_the_whole_output_locks_included(self):
        cases = [
            ["--seed", "7", "--set", "lockSD=1"],
            # The README's example.
            ["--model", "Quiet Ember", "--seed", "7", "--set", "temperature=0.9", "--set", "lockSD=1",
             "--set", "variationtype=beam"],
            ["--seed", "7", "--set", "lockBD=1", "--set", "lockCH=true", "--set", "continue=8"],
        ]
        for args in cases:
            with self.subTest(args=args):
                outputs = []
                for name in ("a.mid", "b.mid"):
                    r = run("generate", "--models", MODELS, *args, "-o", self.out(name))
                    self.assertEqual(r.returncode, 0, r.stderr)
                    with open(self.out(name), "rb") as f:
                        outputs.append(f.read())
                self.assertEqual(outputs[0], outputs[1])

    def test_every_value_in_a_range_is_accepted_its_ends_included(self):
        accepted = ["temperature=0.1", "temperature=2", "topp=0.1", "topp=1", "temperaturemin=0.1",
                    "temperaturemax=2.0", "toppmin=0.10", "toppmax=1.0", "topp=0.55", "swing=75"]
        for value in accepted:
            with self.subTest(value=value):
                r = run("generate", "--models", MODELS, "--set", value, "-o", self.out("v.mid"))
                self.assertEqual(r.returncode, 0, r.stderr)
        for value in ["topp=0.09", "temperature=2.01", "toppmax=1.001"]:
            with self.subTest(value=value):
                r = run("generate", "--models", MODELS, "--set", value, "-o", self.out("never.mid"))
                self.assertNotEqual(r.returncode, 0)
                self.assertIn("outside its range", r.stderr)
                self.assertFalse(os.path.exists(self.out("never.mid")))

    def test_lists_the_models(self):
        r = run("models", "--models", MODELS)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith("0\tIron Kite\t0.bin\n"))

    def test_bad_input_fails_cleanly_and_writes_nothing(self):
        empty = self.out("empty")
        os.mkdir(empty)
        blocked = self.out("a-file")
        open(blocked, "w").close()
        cases = [
            ("unknown parameter", ["generate", "--models", MODELS, "--set", "loudness=3"]),
            ("outside its range", ["generate", "--models", MODELS, "--set", "swing=90"]),
            ("outside its range", ["generate", "--models", MODELS, "--set", "patternlength=3.5"]),
            ("unknown model", ["generate", "--models", MODELS, "--model", "Polka"]),
            ("no models", ["generate", "--models", empty]),
            ("cannot write", ["generate", "--models", MODELS, "-o", os.path.join(blocked, "x.mid")]),
            ("unknown option", ["generate", "--models", MODELS, "--loud"]),
            ("unknown command", ["dance"]),
        ]
        for expected, args in cases:
            with self.subTest(expected=expected, args=args):
                target = self.out("never.mid")
                if "-o" not in args:
                    args = [*args, "-o", target]
                r = run(*args)
                self.assertNotEqual(r.returncode, 0)
                self.assertEqual(r.stdout, "")
                self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
                self.assertIn(expected, r.stderr)
                self.assertFalse(os.path.exists(target))

    def test_help(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("generate", r.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
