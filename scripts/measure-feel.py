#!/usr/bin/env python3
"""Measures how a model's feel plays against real takes, on real exports.

Generates through the real processor (`orvo-vuded generate`, one seed at a
time, every variation's first bar one after another, or its first two with
--length 32), once with Feel at 0
(the grid) and once at 100 % from the same seeds, reads each written file back
with mido and times every note-on against its nearest sixteenth. The real
hits are read by the trainer itself (`orvo-train feel-report --cells`: the
nearest sixteenth of each file's own time, 4/4 parts only, notes under
--min-velocity left out, the loudest of a voice's hits on a step), so both
sides are read the same way the feel was learned.

Per voice and position in the bar with at least --min-hits real hits it
compares the mean and spread (standard deviation) of the offsets, in
sixteenths, and of the velocities. The goals: a mean offset within 0.1 of a
sixteenth of the real one, a mean velocity within 10 % of it, spreads within
25 % of theirs. A position the model never plays at misses every goal.

With --reference-takes (the takes the feel learned from), the same
comparison is made of those takes themselves against the real ones: what a
perfect copy of the training data would score, the ceiling of any feel
learned from it; with --reference-players, each player's hits weigh the
same there, as a style's feel learns them. Positions the feel's exports play
fewer than --min-hits times are counted apart ("rarely played"): their few
played hits say little of the feel there.

The model's feel file (MODEL.feel beside MODEL.bin) is played as the plug-in
finds it; without one, Feel 100 % plays the grid.
"""
import argparse
import collections
import concurrent.futures
import math
import os
import shutil
import subprocess
import sys
import tempfile

import mido

VOICES = ["BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY"]
DEFAULT_PITCHES = [36, 38, 42, 46, 43, 47, 50, 37, 39, 49, 51]
STEPS_PER_BAR = 16
VARIATIONS = 8
GOALS = ("mean offset within 0.1", "offset spread within 25 %", "mean velocity within 10 %", "velocity spread within 25 %")


class Moments:
    """Running mean and spread (Welford), or fixed ones (fixed)."""

    def __init__(self):
        self.n, self.mean, self.m2 = 0, 0.0, 0.0

    def add(self, x):
        self.n += 1
        delta = x - self.mean
        self.mean += delta / self.n
        self.m2 += delta * (x - self.mean)

    @property
    def spread(self):
        return math.sqrt(self.m2 / self.n) if self.n else 0.0

    @staticmethod
    def fixed(n, mean, spread):
        m = Moments()
        m.n, m.mean, m.m2 = n, mean, spread * spread * n
        return m


def exported_hits(vuded, models, seed, feel, sets, folder, length=STEPS_PER_BAR):
    """(voice, position, offset, velocity) of every note-on of one seeded export."""
    out = os.path.join(folder, f"{seed}-{feel}.mid")
    args = [vuded, "generate", "--models", models, "--seed", str(seed)]
    args += [a for s in sets for a in ("--set", s)]
    # Last, so that they hold: every variation's first `length` steps, one after another.
    args += ["--set", f"feel={feel}", "--set", "lfo=1", "--set", f"patternlength={length}"]
    args += [a for v in range(VARIATIONS) for a in ("--set", f"enabledVariation{v}=1")]
    subprocess.run([*args, "-o", out], check=True, capture_output=True)
    midi = mido.MidiFile(out)
    ticks_per_step = midi.ticks_per_beat / 4.0
    voice_of = {pitch: voice for voice, pitch in enumerate(DEFAULT_PITCHES)}
    hits, tick = [], 0
    for msg in midi.tracks[0]:
        tick += msg.time
        if msg.type != "note_on" or msg.velocity == 0 or msg.note not in voice_of:
            continue
        step = math.floor(tick / ticks_per_step + 0.5)
        # The export cannot start before its first tick: an early hit on the
        # very first step is held there, so that step says nothing of the feel.
        if step == 0:
            continue
        hits.append((voice_of[msg.note], step % STEPS_PER_BAR, tick / ticks_per_step - step, msg.velocity))
    os.remove(out)
    return hits


def played(vuded, model, feel, seeds, first_seed, sets, jobs, length=STEPS_PER_BAR):
    """Offset and velocity moments per (voice, position) of the exports at one feel."""
    offsets, velocities = collections.defaultdict(Moments), collections.defaultdict(Moments)
    with tempfile.TemporaryDirectory() as tmp:
        models = os.path.join(tmp, "models")
        os.mkdir(models)
        shutil.copyfile(model, os.path.join(models, "0.bin"))
        feel_file = os.path.splitext(model)[0] + ".feel"
        if os.path.exists(feel_file):
            shutil.copyfile(feel_file, os.path.join(models, "0.feel"))
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            runs = pool.map(lambda s: exported_hits(vuded, models, s, feel, sets, tmp, length), range(first_seed, first_seed + seeds))
            for hits in runs:
                for voice, position, offset, velocity in hits:
                    offsets[voice, position].add(offset)
                    velocities[voice, position].add(velocity)
    return offsets, velocities


def real_cells(trainer, feel_file, files, lists, min_velocity, min_hits, players=0):
    """Real hits per (voice, position): count, offset mean and spread, velocity mean and spread
    (each player's hits weighing the same, the folder `players` levels up a player's)."""
    command = [trainer, "feel-report", feel_file, "--min-velocity", str(min_velocity), "--min-hits", str(min_hits),
               "--feel-players", str(players), "--cells", "-q", *files]
    for listing in lists or []:
        command += ["--files-from", listing]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    cells = {}
    for line in out.splitlines():
        parts = line.split(" | ")
        head = parts[0].split()
        if len(parts) != 5 or len(head) != 3 or head[0] not in VOICES:
            continue
        real = [float(p.split()[0]) for p in parts[1:]]
        cells[VOICES.index(head[0]), int(head[1])] = (int(head[2]), *real)
    return cells


def reference_moments(cells):
    """Offset and velocity moments per (voice, position) of real cells, as played() gives them."""
    offsets, velocities = collections.defaultdict(Moments), collections.defaultdict(Moments)
    for key, (count, offset_mean, offset_spread, velocity_mean, velocity_spread) in cells.items():
        offsets[key] = Moments.fixed(count, offset_mean, offset_spread)
        velocities[key] = Moments.fixed(count, velocity_mean, velocity_spread)
    return offsets, velocities


def goals_met(offset, velocity, real):
    """Whether played moments meet each goal against one real cell; never where nothing was played."""
    _, offset_mean, offset_spread, velocity_mean, velocity_spread = real
    if offset.n == 0:
        return (False,) * len(GOALS)
    return (abs(offset.mean - offset_mean) <= 0.1,
            abs(offset.spread - offset_spread) <= 0.25 * offset_spread,
            abs(velocity.mean - velocity_mean) <= 0.1 * velocity_mean,
            abs(velocity.spread - velocity_spread) <= 0.25 * velocity_spread)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build", "tools")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("model", help="the model file (.bin); its feel file is the .feel beside it")
    parser.add_argument("real", nargs="*", help="real MIDI files or folders to compare with")
    parser.add_argument("--files-from", action="append", metavar="LIST", help="more real files, one path a line")
    parser.add_argument("--seeds", type=int, default=200, help="generations per feel (default 200)")
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--length", type=int, default=STEPS_PER_BAR, choices=range(1, 33), metavar="STEPS",
                        help="each variation's pattern length (default 16: its first bar, which opens the pattern; "
                             "32 adds the bar the generator goes on with)")
    parser.add_argument("--set", action="append", default=[], metavar="ID=VALUE",
                        help="a parameter for every generation, as orvo-vuded takes it")
    parser.add_argument("--min-velocity", type=int, default=40, help="leave out softer real notes (default 40)")
    parser.add_argument("--min-hits", type=int, default=20, help="real hits a position needs to be measured (default 20)")
    parser.add_argument("--reference-takes", action="append", metavar="LIST",
                        help="the takes the feel learned from, one path a line: scored against the real ones too")
    parser.add_argument("--reference-players", type=int, default=0, metavar="LEVEL",
                        help="the reference takes' players weigh the same, each the folder LEVEL levels up (default 0: "
                             "every hit the same)")
    parser.add_argument("--cells", action="store_true", help="list every position measured")
    parser.add_argument("--row", metavar="LABEL", help="print one markdown table row instead of the report")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--vuded", default=os.path.join(build, "orvo-vuded"))
    parser.add_argument("--trainer", default=os.path.join(build, "orvo-train"))
    args = parser.parse_args()

    feel_file = os.path.splitext(args.model)[0] + ".feel"
    if not os.path.exists(feel_file):
        sys.exit(f"{args.model} has no feel file beside it ({feel_file})")
    if not args.real and not args.files_from:
        sys.exit("no real takes given")
    real = real_cells(args.trainer, feel_file, args.real, args.files_from, args.min_velocity, args.min_hits)
    grid = played(args.vuded, args.model, 0, args.seeds, args.first_seed, args.set, args.jobs, args.length)
    feel = played(args.vuded, args.model, 100, args.seeds, args.first_seed, args.set, args.jobs, args.length)

    sides = {"grid": grid, "feel": feel}
    if args.reference_takes:
        # Every position the reference plays at, however rarely.
        sides["ceiling"] = reference_moments(real_cells(args.trainer, feel_file, [], args.reference_takes,
                                                        args.min_velocity, 1, args.reference_players))
    names = list(sides)
    met = {name: [0] * len(GOALS) for name in names}
    error = {name: 0.0 for name in names}
    rare = {"positions": 0, "feel": [0] * len(GOALS), "ceiling": [0] * len(GOALS)}
    hits = 0
    if args.cells:
        print("voice position hits | offset mean real " + " ".join(names) + " | offset spread real " + " ".join(names)
              + " | velocity mean real " + " ".join(names) + " | velocity spread real " + " ".join(names)
              + " | played hits grid feel")
    for (voice, position), cell in sorted(real.items()):
        count = cell[0]
        hits += count
        rarely = feel[0][voice, position].n < args.min_hits
        rare["positions"] += rarely
        for name, (offsets, velocities) in sides.items():
            o, v = offsets[voice, position], velocities[voice, position]
            for g, ok in enumerate(goals_met(o, v, cell)):
                met[name][g] += ok
                if rarely and name in rare:
                    rare[name][g] += ok
            # Nothing played there: as far off as the real mean is from the grid.
            error[name] += count * abs((o.mean if o.n else 0.0) - cell[1])
        if args.cells:
            o = [sides[name][0][voice, position] for name in names]
            v = [sides[name][1][voice, position] for name in names]
            print(f"{VOICES[voice]} {position} {count} | {cell[1]:.3f} " + " ".join(f"{m.mean:.3f}" for m in o)
                  + f" | {cell[2]:.3f} " + " ".join(f"{m.spread:.3f}" for m in o)
                  + f" | {cell[3]:.1f} " + " ".join(f"{m.mean:.1f}" for m in v)
                  + f" | {cell[4]:.1f} " + " ".join(f"{m.spread:.1f}" for m in v)
                  + f" | {grid[0][voice, position].n} {feel[0][voice, position].n}")

    mean_error = {name: (error[name] / hits if hits else 0.0) for name in error}
    if args.row:
        cells = [args.row, f"{len(real)} ({hits})"]
        cells += [" / ".join(str(met[name][g]) for name in names) for g in range(len(GOALS))]
        cells.append(" / ".join(f"{mean_error[name]:.3f}" for name in names))
        cells.append(str(rare["positions"]))
        print("| " + " | ".join(cells) + " |")
        return
    shown = " / ".join(names)
    print(f"positions: {len(real)}\nhits: {hits}\nseeds: {args.seeds}")
    for g, goal in enumerate(GOALS):
        print(f"{goal}, {shown}: " + " / ".join(str(met[name][g]) for name in names))
    print(f"mean offset error, hits weighted, {shown}: " + " / ".join(f"{mean_error[name]:.3f}" for name in names))
    print(f"positions the feel plays fewer than {args.min_hits} times: {rare['positions']}")
    if args.reference_takes and rare["positions"]:
        for g, goal in enumerate(GOALS):
            print(f"  of them, {goal}, feel / ceiling: {rare['feel'][g]} / {rare['ceiling'][g]}")


if __name__ == "__main__":
    main()
