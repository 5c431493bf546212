#!/usr/bin/env python3
"""The command-line tools as a user runs them: their files read back with
mido, a MIDI library that is not the one the tools write with, their errors,
what they do with hostile arguments, output targets and model files, and the
parameter list against the window's markup."""
import html.parser
import math
import os
import random
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

import mido

TOOL = sys.argv.pop(1)
MODELS = os.path.abspath(sys.argv.pop(1))
TRAINER = os.path.join(os.path.dirname(TOOL), "orvo-train")
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
LATIN1 = b"caf\xe9"  # a file name from another system: not UTF-8


def run(*args, **kwargs):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, **kwargs)


def run_bytes(program, *args, **kwargs):
    """A run whose arguments and output are bytes, as the system passes them."""
    return subprocess.run([program, *[a if isinstance(a, bytes) else os.fsencode(a) for a in args]],
                          capture_output=True, timeout=60, **kwargs)


def one_line(test, result, *expected):
    """A refusal: non-zero, nothing on stdout, one line on stderr saying why."""
    err = result.stderr.decode(errors="replace") if isinstance(result.stderr, bytes) else result.stderr
    out = result.stdout
    test.assertNotEqual(result.returncode, 0, err)
    test.assertGreater(result.returncode, 0, f"killed by signal {-result.returncode}: {err}")
    test.assertEqual(len(out), 0, out)
    test.assertEqual(len(err.strip().splitlines()), 1, err)
    for text in expected:
        test.assertIn(text, err)


def write_take(path, snare_steps=(4, 12), bars=4, hand=42, lone_ride_bars=(), velocity=100):
    """A small 4/4 drum take: the hand (hats) on eighths, kick on 1 and 3, snare
    where asked, and a lone ride on the one of the bars listed."""
    track = mido.MidiTrack()
    events = []
    for bar in range(bars):
        for step in range(16):
            tick = (bar * 16 + step) * 24
            pitches = [hand] if step % 2 == 0 else []
            pitches += [36] if step in (0, 8) else []
            pitches += [38] if step in snare_steps else []
            pitches += [51] if bar in lone_ride_bars and step == 0 else []
            events += [(tick, "note_on", p) for p in pitches] + [(tick + 12, "note_off", p) for p in pitches]
    last = 0
    for tick, kind, pitch in sorted(events):
        track.append(mido.Message(kind, channel=9, note=pitch, velocity=velocity, time=tick - last))
        last = tick
    midi = mido.MidiFile(ticks_per_beat=96)
    midi.tracks.append(track)
    midi.save(path)


def model_bytes(root_entries=(), children=()):
    """A model file: the root with its entries, then children (key, entries) without children of their own."""
    def node(next_offset, key, has_children, entries):
        return struct.pack("<IHBB", next_offset, key, has_children, len(entries)) + b"".join(
            struct.pack("<fHH", weight, step, 0) for weight, step in entries)
    body = b""
    for i, (key, entries) in enumerate(children):
        size = 8 + 8 * len(entries)
        body += node(0 if i == len(children) - 1 else size, key, 0, entries)
    return node(0, 0, 1 if children else 0, root_entries) + body


# After the start marker a kick: the least a model needs to play a note.
VALID_MODEL = model_bytes(children=[(0xFFFF, [(1.0, 0x0001), (0.5, 0x0005)])])


def damaged_models():
    """Each kind of junk that once passed for a model, as (kind, bytes, what the tools say)."""
    lying = bytearray(VALID_MODEL)
    lying[7] = 255  # the root claims 255 entries
    nan = bytearray(VALID_MODEL)
    nan[16:20] = struct.pack("<f", math.nan)
    return [
        ("empty", b"", "the file is empty"),
        ("random bytes", random.Random(21).randbytes(256), "is damaged"),
        ("zeros", bytes(64), "the tree ends at byte 8 of 64"),
        ("a root alone", bytes(8), "no context offers a step that plays a note"),
        ("a lying header", bytes(lying), "first node reaches past the end"),
        ("a weight that is not a number", bytes(nan), "has the weight"),
        ("bytes after the tree", VALID_MODEL + bytes(8), "the tree ends at byte 32 of 40"),
    ]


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
        write_take(self.out("backbeat.mid"), (4, 12), lone_ride_bars=(2,))
        write_take(self.out("ride.mid"), (4, 12), hand=51)
        write_take(self.out("offbeat.mid"), (6, 14))
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "measure-grooves.py")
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
        self.assertEqual(lines["neither keeps time"][4:6], ["0.0", "%"])
        self.assertEqual(lines["1 or 2 stray ride hits"][4:6], ["12.5", "%"])
        self.assertEqual(lines["... none of them on the one"][4:6], ["0.0", "%"])
        self.assertEqual(lines["ride hits per bar"][2], "4.12")
        # The first variation's share and the other seven's make up the whole.
        for label, whole in (("ride keeps time, variation 0 / 1 to 7", "ride keeps time (4 or more ride hits)"),
                             ("stray ride, variation 0 / 1 to 7", "1 or 2 stray ride hits")):
            for mode in (0, 1):
                first, others = (float(lines[label][4 * mode + k]) for k in (0, 2))
                self.assertAlmostEqual((first + 7 * others) / 8, float(lines[whole][2 * mode]), delta=0.1)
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

    def test_lists_the_models_with_their_styles(self):
        r = run("models", "--models", MODELS)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], "0\tIron Kite\tall styles\t0.bin")
        self.assertEqual(lines[1], "1\tQuiet Ember\trock\t1.bin")
        self.assertEqual(lines[4], "4\tDune Relay\tjazz\t4.bin")
        self.assertTrue(all(line.split("\t")[2] not in ("", "-") for line in lines), r.stdout)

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
            ("is not a folder", ["generate", "--models", MODELS, "-o", os.path.join(blocked, "x.mid")]),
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

class OutputTargets(unittest.TestCase):
    """-o writes a regular file or a new name in a folder that exists, or standard
    output; it refuses everything else, saying why, and writes and removes nothing."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = lambda *names: os.path.join(self.dir.name, *names)
        write_take(self.path("take.mid"))
        # Each tool's command, writing to a target.
        self.tools = {
            "orvo-vuded": lambda target: [TOOL, "generate", "--models", MODELS, "--seed", "5", "-o", target],
            "orvo-train": lambda target: [TRAINER, "train", "-q", "--order", "2", "--min-count", "1", "-o", target, self.path("take.mid")],
        }

    def tearDown(self):
        self.dir.cleanup()

    def leftovers(self, folder):
        return [n for n in os.listdir(folder) if n.endswith(".part")]

    def test_writes_new_names_regular_files_and_links_to_them(self):
        for tool, command in self.tools.items():
            with self.subTest(tool=tool):
                new = self.path(tool + "-new")
                r = subprocess.run(command(new), capture_output=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(new, "rb") as f:
                    expected = f.read()
                self.assertGreater(len(expected), 0)

                # A regular file is replaced, and keeps its permissions.
                existing = self.path(tool + "-existing")
                with open(existing, "w") as f:
                    f.write("older")
                os.chmod(existing, 0o640)
                self.assertEqual(subprocess.run(command(existing), capture_output=True).returncode, 0)
                with open(existing, "rb") as f:
                    self.assertEqual(f.read(), expected)
                self.assertEqual(stat.S_IMODE(os.stat(existing).st_mode), 0o640)

                # A link to a regular file writes that file; the link stays.
                target = self.path(tool + "-target")
                with open(target, "w") as f:
                    f.write("older")
                link = self.path(tool + "-link")
                os.symlink(target, link)
                self.assertEqual(subprocess.run(command(link), capture_output=True).returncode, 0)
                self.assertTrue(os.path.islink(link))
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), expected)

                # - is standard output, and only the file goes there.
                r = subprocess.run(command("-"), capture_output=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, expected)
                self.assertEqual(self.leftovers(self.dir.name), [])

    def test_refuses_what_is_not_a_regular_file_or_a_new_name(self):
        folder = self.path("a folder")
        os.mkdir(folder)
        fifo = self.path("a fifo")
        os.mkfifo(fifo)
        listening = socket.socket(socket.AF_UNIX)
        listening.bind(self.path("a socket"))
        self.addCleanup(listening.close)
        os.symlink(self.path("nothing here"), self.path("dangling"))
        os.symlink(folder, self.path("link to a folder"))
        with open(self.path("a file"), "w") as f:
            f.write("mine")
        cases = [
            ("an empty folder", folder, "is a folder"),
            ("a named pipe", fifo, "is a named pipe"),
            ("a socket", self.path("a socket"), "is a socket"),
            ("a link that leads nowhere", self.path("dangling"), "is a link that leads nowhere"),
            ("a link to a folder", self.path("link to a folder"), "leads to a folder"),
            ("a folder that does not exist", self.path("missing", "x.mid"), "the folder " + self.path("missing") + " does not exist"),
            ("a file in place of a folder", self.path("a file", "x.mid"), "is not a folder"),
            ("a name ending in a slash", self.path("new") + "/", "does not exist; -o takes a file name"),
        ]
        if os.geteuid() == 0:
            device = self.path("a device")
            os.mknod(device, 0o600 | stat.S_IFCHR, os.makedev(1, 3))  # what /dev/null is
            cases.append(("a device", device, "is a device"))
        else:
            print("skipped the device node case: making one needs root", file=sys.stderr)

        before = {n: os.lstat(self.path(n)) for n in os.listdir(self.dir.name)}
        for tool, command in self.tools.items():
            for kind, target, reason in cases:
                with self.subTest(tool=tool, kind=kind):
                    r = subprocess.run(command(target), capture_output=True, text=True, timeout=60)
                    one_line(self, r, reason)
                    self.assertIn("-o writes only to a regular file", r.stderr) if "folder" not in reason and "slash" not in kind else None
                    after = {n: os.lstat(self.path(n)) for n in os.listdir(self.dir.name)}
                    self.assertEqual(sorted(after), sorted(before))
                    for name, was in before.items():
                        self.assertEqual((after[name].st_mode, after[name].st_ino, after[name].st_size),
                                         (was.st_mode, was.st_ino, was.st_size), name)
                    self.assertEqual(os.listdir(folder), [])
                    self.assertEqual(self.leftovers(self.dir.name), [])

    def test_standard_output_that_is_a_terminal_is_refused(self):
        import pty
        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        try:
            r = subprocess.run(self.tools["orvo-vuded"]("-"), stdout=follower, stderr=subprocess.PIPE, text=True, timeout=60)
        finally:
            os.close(follower)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("standard output is a terminal", r.stderr)


class HostileArguments(unittest.TestCase):
    """Arguments are bytes: file names are taken as they are, other text that is
    not UTF-8 is refused with one line; nothing crashes."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = lambda *names: os.path.join(os.fsencode(self.dir.name), *names)

    def tearDown(self):
        self.dir.cleanup()

    def test_text_that_is_not_utf8_is_refused(self):
        letters = b"a" * 200
        never = self.path(b"never.mid")
        cases = [
            (TOOL, [b"\x80" + letters], "argument 1 ('\\x80aaa", "is not valid UTF-8"),
            (TOOL, [b"\xc0" + letters], "argument 1 ('\\xC0aaa", "is not valid UTF-8"),
            (TOOL, [b"generate", b"--models", os.fsencode(MODELS), b"\xf0" + letters, b"-o", never], "unknown option '\\xF0aaa"),
            (TOOL, [b"generate", b"--models", os.fsencode(MODELS), b"--set", b"swing=\xe9", b"-o", never], "argument 5", "is not valid UTF-8"),
            (TOOL, [b"generate", b"--models", os.fsencode(MODELS), b"--model", LATIN1, b"-o", never], "argument 5 ('caf\\xE9') is not valid UTF-8"),
            (TOOL, [b"generate", b"--models", os.fsencode(MODELS), b"--seed", b"7\xff", b"-o", never], "argument 5", "is not valid UTF-8"),
            (TRAINER, [b"\x80" + letters], "argument 1", "is not valid UTF-8"),
            (TRAINER, [b"train", b"--map", b"36=\xc0\xaf", b"-o", never, self.path(b"x.mid")], "argument 3", "is not valid UTF-8"),
        ]
        for program, args, *expected in cases:
            with self.subTest(program=os.path.basename(program), args=args[:4]):
                r = run_bytes(program, *args)
                one_line(self, r, *expected)
                self.assertFalse(os.path.exists(never))

    def test_file_names_are_taken_as_they_are(self):
        # A model folder, an output, a MIDI input, a list and a model, all named in Latin-1.
        models = self.path(LATIN1 + b" models")
        shutil.copytree(os.fsencode(MODELS), models)
        out = self.path(LATIN1 + b".mid")
        r = run_bytes(TOOL, b"generate", b"--models", models, b"--seed", b"3", b"-o", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.strip(), out)
        self.assertGreater(len(mido.MidiFile(os.fsdecode(out)).tracks[0]), 2)

        take = self.path(LATIN1 + b" take.mid")
        write_take(os.fsdecode(take))
        listing = self.path(b"list.txt")
        with open(listing, "wb") as f:
            f.write(os.path.basename(take) + b"\n")
        model = self.path(LATIN1 + b".bin")
        r = run_bytes(TRAINER, b"train", b"--order", b"2", b"--min-count", b"1", b"-o", model, b"--files-from", listing)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"wrote " + model, r.stdout)
        r = run_bytes(TRAINER, b"inspect", model)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"bounds: ok", r.stdout)
        r = run_bytes(TRAINER, b"evaluate", model, take)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"coverage: ", r.stdout)

    def test_model_files_not_named_in_utf8_are_named_as_skipped(self):
        models = self.path(b"models")
        os.mkdir(models)
        shutil.copy(os.path.join(MODELS, "0.bin"), os.path.join(models, b"0.bin"))
        shutil.copy(os.path.join(MODELS, "1.bin"), os.path.join(models, LATIN1 + b".bin"))
        r = run_bytes(TOOL, b"models", b"--models", models)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"0\tIron Kite\tall styles\t0.bin\n")
        self.assertIn(b"skipped ", r.stderr)
        self.assertIn(b"caf\\xE9.bin: its name is not valid UTF-8", r.stderr)


class DamagedModels(unittest.TestCase):
    """Junk that once passed for a model: every tool names the file and exits non-zero."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = lambda *names: os.path.join(self.dir.name, *names)
        write_take(self.path("take.mid"))

    def tearDown(self):
        self.dir.cleanup()

    def folder_with(self, kind, make):
        """A model folder holding a real model 0 and the fixture as 1.bin."""
        folder = self.path(kind.replace("/", "-"))
        os.mkdir(folder)
        shutil.copy(os.path.join(MODELS, "0.bin"), os.path.join(folder, "0.bin"))
        make(os.path.join(folder, "1.bin"))
        return folder

    def cases(self):
        def writing(data):
            def make(path):
                with open(path, "wb") as f:
                    f.write(data)
            return make

        def sparse(path):
            with open(path, "wb") as f:
                f.truncate(2 << 30)  # 2 GB that take no disk

        cases = [(kind, writing(data), reason, True) for kind, data, reason in damaged_models()]
        cases += [
            ("a named pipe", os.mkfifo, "is a named pipe, not a model file", False),
            ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path), "is a device, not a model file", False),
            ("a file of 2 GB", sparse, "bytes, more than the 64 MiB it may have", False),
        ]
        return cases

    def test_generate_refuses_a_damaged_model_naming_it(self):
        for kind, make, reason, _ in self.cases():
            with self.subTest(kind=kind):
                folder = self.folder_with(kind, make)
                out = self.path(kind.replace("/", "-") + ".mid")
                r = run("generate", "--models", folder, "--model", "1", "-o", out, timeout=60)
                one_line(self, r, os.path.join(folder, "1.bin"), reason)
                self.assertFalse(os.path.exists(out))

    def test_models_lists_a_damaged_model_as_unusable_and_names_it(self):
        for kind, make, reason, _ in self.cases():
            with self.subTest(kind=kind):
                r = run("models", "--models", self.folder_with(kind, make), timeout=60)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stdout.splitlines(), ["0\tIron Kite\tall styles\t0.bin", "1\tQuiet Ember\trock\t1.bin\t(cannot be used)"])
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(reason, r.stderr)

    def test_trainer_refuses_a_damaged_model_in_evaluate_and_inspect(self):
        for kind, make, reason, damaged in self.cases():
            with self.subTest(kind=kind):
                model = os.path.join(self.folder_with(kind, make), "1.bin")
                r = subprocess.run([TRAINER, "evaluate", model, self.path("take.mid")], capture_output=True, text=True, timeout=60)
                one_line(self, r, model, reason)
                r = subprocess.run([TRAINER, "inspect", model], capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 1)
                self.assertIn(model, r.stderr)
                self.assertIn(reason, r.stderr)
                if damaged:
                    self.assertIn("bounds: DAMAGED", r.stdout)

    def test_a_whole_model_passes_every_tool(self):
        def whole(path):
            with open(path, "wb") as f:
                f.write(VALID_MODEL)
        folder = self.folder_with("whole", whole)
        self.assertEqual(run("models", "--models", folder).returncode, 0)
        r = run("generate", "--models", folder, "--model", "1", "--seed", "2", "-o", self.path("whole.mid"))
        self.assertEqual(r.returncode, 0, r.stderr)
        _, events = notes(self.path("whole.mid"))
        self.assertTrue(any(kind == "note_on" for _, kind, _, _ in events))
        r = subprocess.run([TRAINER, "inspect", os.path.join(folder, "1.bin")], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("bounds: ok (32 of 32 bytes in the tree)", r.stdout)


class SmallerThings(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = lambda *names: os.path.join(self.dir.name, *names)
        self.home = self.path("home")
        os.mkdir(self.home)
        self.env = {**os.environ, "HOME": self.home}
        self.env.pop("XDG_DATA_HOME", None)

    def tearDown(self):
        self.dir.cleanup()

    def test_options_that_do_nothing_or_do_not_fit_are_refused(self):
        never = self.path("never.mid")
        cases = [
            (["generate", "--seed", "1.5"], "--seed needs a whole number"),
            (["generate", "--seed", "1e3"], "--seed needs a whole number"),
            (["generate", "--seed", "99999999999999999999"], "--seed needs a whole number"),
            (["generate", "--model", "4294967297"], "model 4294967297 is out of range: there are 16 models, 0 to 15"),
            (["generate", "--model", "2147483648"], "model 2147483648 is out of range"),
            (["generate", "--model", "16"], "model 16 is out of range"),
            (["generate", "--tempo", "100"], "--tempo does nothing for generate"),
            (["generate", "--bars", "8"], "--bars does nothing for generate"),
            (["render", "--block-size", "1.5"], "--block-size needs a whole number"),
            (["render", "--bars", "2.5"], "--bars needs a whole number"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                one_line(self, run(args[0], "--models", MODELS, *args[1:], "-o", never), expected)
                self.assertFalse(os.path.exists(never))
        one_line(self, run("models", "--models", MODELS, "--set", "swing=60"), "--set does nothing for models")
        one_line(self, run("params", "-o", never), "-o does nothing for params")

    def test_no_models_found_says_where_it_looked(self):
        r = run("generate", "-o", self.path("x.mid"), env=self.env)
        one_line(self, r, "no models found; looked in", os.path.join(self.home, ".local/share/orvo-vuded/models"),
                 "(does not exist)")
        one_line(self, run("models", "--models", self.path("nowhere")), "the model folder " + self.path("nowhere") + " does not exist")

    def test_your_own_models_follow_the_installed_ones(self):
        bundle = os.path.join(self.home, ".vst3", "OrvoVuded.vst3", "Contents")
        os.makedirs(bundle)
        os.symlink(MODELS, os.path.join(bundle, "Resources"))
        own = os.path.join(self.home, ".local", "share", "orvo-vuded", "models")
        os.makedirs(own)
        shutil.copy(os.path.join(MODELS, "3.bin"), os.path.join(own, "My Groove.bin"))
        r = run("models", env=self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 17)
        self.assertEqual(lines[15], "15\tLunar Moth\tfills of all styles\t15.bin")
        self.assertEqual(lines[16], "16\tMy Groove\tyour own\t" + os.path.join(own, "My Groove.bin"))
        # Chosen by name, it plays what 3.bin plays.
        for model, name in (("My Groove", "own.mid"), ("3", "three.mid")):
            self.assertEqual(run("generate", "--model", model, "--seed", "4", "-o", self.path(name), env=self.env).returncode, 0)
        with open(self.path("own.mid"), "rb") as a, open(self.path("three.mid"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_trainer_says_what_is_missing_where_its_model_goes_and_is_quiet_when_asked(self):
        write_take(self.path("take.mid"))
        r = subprocess.run([TRAINER, "train", "--order", "2", "--min-count", "1", "-o", self.path("m.bin"),
                            self.path("take.mid"), self.path("missing.mid")], capture_output=True, text=True, env=self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, self.path("missing.mid") + ": skipped, does not exist\n")
        self.assertIn("files used: 1, skipped: 1", r.stdout)
        self.assertIn("to use it, put it in your own model folder, " + os.path.join(self.home, ".local/share/orvo-vuded/models"), r.stdout)
        told = r.stdout

        r = subprocess.run([TRAINER, "train", "-q", "--order", "2", "--min-count", "1", "-o", self.path("q.bin"), self.path("take.mid")],
                           capture_output=True, text=True, env=self.env)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        with open(self.path("m.bin"), "rb") as a, open(self.path("q.bin"), "rb") as b:
            self.assertEqual(a.read(), b.read())

        # The feel beside each model, the same from the same takes, and from
        # the feel command alone.
        self.assertIn("wrote " + self.path("m.bin") + " and its feel, " + self.path("m.feel"), told)
        r = subprocess.run([TRAINER, "feel", "-q", "-o", self.path("only.feel"), self.path("take.mid")], capture_output=True, text=True, env=self.env)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        with open(self.path("m.feel"), "rb") as a, open(self.path("q.feel"), "rb") as b, open(self.path("only.feel"), "rb") as c:
            feel = a.read()
            self.assertEqual(feel[:4], b"OVFL")
            self.assertEqual(feel, b.read())
            self.assertEqual(feel, c.read())

    def test_each_player_weighs_the_same_in_the_feel(self):
        # Three loud takes in one folder, one soft take in another: with each
        # folder a player, the snare plays halfway between them; with every
        # hit the same, mostly as the loud takes.
        for folder, count, velocity in (("loud", 3, 120), ("soft", 1, 60)):
            os.mkdir(self.path(folder))
            for i in range(count):
                write_take(self.path(folder, f"{i}.mid"), bars=16, velocity=velocity)
        takes = [self.path("loud", f"{i}.mid") for i in range(3)] + [self.path("soft", "0.mid")]
        for level, low, high in (("1", 82, 98), ("0", 98, 115)):
            with self.subTest(level=level):
                feel = self.path(f"players-{level}.feel")
                r = subprocess.run([TRAINER, "feel", "-q", "--feel-players", level, "-o", feel, *takes], capture_output=True, text=True)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                r = subprocess.run([TRAINER, "feel-report", feel, "--min-hits", "1", "--cells", "-q", takes[0]], capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                snare = next(line for line in r.stdout.splitlines() if line.startswith("SD 4 "))
                played = float(snare.split(" | ")[3].split()[2])
                self.assertGreater(played, low, snare)
                self.assertLess(played, high, snare)
        # The real takes measured the same way: their snare's mean velocity
        # halfway with each folder a player, mostly the loud takes' without.
        for level, real in (("1", 90.0), ("0", 105.0)):
            with self.subTest(real_players=level):
                r = subprocess.run([TRAINER, "feel-report", self.path("players-1.feel"), "--feel-players", level, "--min-hits", "1",
                                    "--cells", "-q", *takes], capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                snare = next(line for line in r.stdout.splitlines() if line.startswith("SD 4 "))
                self.assertAlmostEqual(float(snare.split(" | ")[3].split()[0]), real, delta=0.1, msg=snare)
                self.assertEqual(int(snare.split(" | ")[0].split()[2]), 4 * 16, snare) # hits counted, not weighed
        one_line(self, subprocess.run([TRAINER, "feel", "--feel-players", "x", "-o", self.path("x.feel"), *takes], capture_output=True, text=True),
                 "--feel-players needs a whole number from 0 to 16")
        self.assertFalse(os.path.exists(self.path("x.feel")))


class MarkupLabels(html.parser.HTMLParser):
    """Each element with an id in web/index.html, with its text and children."""

    VOID = {"input", "meta", "link", "br", "img", "use", "path", "rect"}

    def __init__(self):
        super().__init__()
        self.stack, self.elements = [], {}

    def handle_starttag(self, tag, attrs):
        node = {"attrs": dict(attrs), "classes": (dict(attrs).get("class") or "").split(), "text": "", "children": []}
        if self.stack:
            self.stack[-1]["children"].append(node)
        if "id" in node["attrs"]:
            self.elements[node["attrs"]["id"]] = node
        if tag not in self.VOID:
            self.stack.append(node)

    def handle_endtag(self, tag):
        if tag not in self.VOID and self.stack:
            self.stack.pop()

    def handle_data(self, data):
        for node in self.stack:
            node["text"] += data

    def label(self, node):
        """What the control says: a slider's label, a button's text or what it tells a screen reader."""
        def find(n, cls):
            for child in n["children"]:
                if cls in child["classes"]:
                    return child
                found = find(child, cls)
                if found:
                    return found
        if "slider" in node["classes"]:
            return find(node, "slider-label")["text"].strip()
        if "radio-group" in node["classes"]:
            return " / ".join(c["text"].strip() for c in node["children"] if "radio-btn" in c["classes"])
        if "midi-note-input" in node["classes"]:
            return node["children"][0]["attrs"]["aria-label"]
        return node["text"].strip() or node["attrs"]["aria-label"]


class Parameters(unittest.TestCase):
    def test_params_lists_every_parameter_with_its_label_in_the_window(self):
        r = run("params", "--models", MODELS)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        header = lines[0]
        starts = [header.index(column) for column in ("ID", "label in the window", "type", "range", "default")]
        rows = [[line[a:b].strip() for a, b in zip(starts, starts[1:] + [None])] for line in lines[1:]]
        self.assertEqual(len(rows), 181)
        ids = [row[0] for row in rows]
        self.assertEqual(ids[:3], ["model", "generate", "patternlength"])
        self.assertEqual(ids[34], "velocityBD")
        self.assertEqual(ids[-3:], ["shiftbar", "swing", "feel"])
        by_id = {row[0]: row for row in rows}
        self.assertEqual(by_id["temperature"][1:], ["Chaos", "float", "0.1 to 2", "1"])
        self.assertEqual(by_id["patternlength"][1:], ["Length", "int", "1 to 32", "16"])
        self.assertEqual(by_id["lfo"][1:], ["VAR", "switch", "0 or 1 (off, on)", "0 (off)"])
        self.assertEqual(by_id["variationtype"][1:], ["Parallel / Beam", "choice", "0=parallel, 1=beam", "0 (parallel)"])
        self.assertEqual(by_id["model"][2:4], ["choice", "0 to 15 (orvo-vuded models)"])
        self.assertEqual(by_id["pitchCB"][3:], ["0 to 127", "49"])
        self.assertEqual(by_id["playeverybar"][1], "(not in the window)")

        # Every label is what the window's markup says: read from web/index.html.
        markup = MarkupLabels()
        with open(os.path.join(SOURCE, "web", "index.html"), encoding="utf-8") as f:
            markup.feed(f.read())
        voices = ("BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY")
        checked = 0
        for pid, row in by_id.items():
            with self.subTest(id=pid):
                element, suffix = markup.elements.get(pid), ""
                for end in ("min", "max"):
                    # A range slider holds two parameters: velocityMinMaxCP is velocityminCP and velocitymaxCP.
                    ranged = next((i for i in markup.elements if "MinMax" in i and i.replace("MinMax", end) == pid), None)
                    if ranged:
                        element, suffix = markup.elements[ranged], " range, " + ("low" if end == "min" else "high")
                if pid == "model":
                    self.assertIn("model-dropdown", markup.elements)
                    self.assertEqual(row[1], "Model menu")
                    continue
                if element is None:
                    self.assertEqual(row[1], "(not in the window)")
                    continue
                label = markup.label(element) + suffix
                voice = pid[-2:] if pid[-2:] in voices else None
                if voice and label != voice:
                    label += f" ({voice})"
                self.assertEqual(row[1], label)
                checked += 1
        self.assertGreaterEqual(checked, 170)


if __name__ == "__main__":
    unittest.main(verbosity=2)
