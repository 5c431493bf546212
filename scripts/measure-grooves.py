#!/usr/bin/env python3
"""Measures how a model's generated bars compare with real drumming.

Generates through the real processor (`orvo-vuded generate`, one seed at a
time, at the default settings unless --set says otherwise), reads each written
file back with mido and takes the first bar of every one of the eight
variations, which is what plays at the default length. The same figures are
computed for the bars of real MIDI files, read as the trainer reads them
(nearest sixteenth, 4/4 parts only, notes under --min-velocity left out).

Besides backbeat, time-keeping, silence and the voices, it counts the right
hand: bars where the ride keeps time (4 or more ride hits), where the hats do,
where neither does, bars with 1 or 2 stray ride hits (and those with none of
them on the one), and ride hits per bar; the first two of the generated bars
also for the first variation and for the other seven apart; and what the
stray bars are: where their first stray hit falls, the hand they keep,
whether a real one lies beside a bar on the ride or a generated one is the
first variation's, and the bars with three ride hits and with none.

With --compare, a second set of real files (the style's training bars, say)
is measured beside the first, which the goals are judged against.

With --train, bars found verbatim in the training files (background
included) are counted too, and bits per step on held-out files (the real files
unless --held-out says otherwise) are compared with those of an order-1 model
of the same training files and background (`orvo-train evaluate`, the same
velocity floor for both).
"""
import argparse
import concurrent.futures
import math
import os
import shutil
import subprocess
import sys
import tempfile

import mido

VOICES = ["BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY"]
BD, SD, CH, OH, LT, MT, HT, RS, CP, CB, CY = range(11)
DEFAULT_PITCHES = [36, 38, 42, 46, 43, 47, 50, 37, 39, 49, 51]

# General MIDI drum pitches to voices, as the trainer maps them.
VOICE_MAP = {
    35: BD, 36: BD, 38: SD, 40: SD, 42: CH, 22: CH, 44: CH, 46: OH, 26: OH, 41: LT, 43: LT, 58: LT,
    45: MT, 47: MT, 48: HT, 50: HT, 37: RS, 39: CP, 49: CB, 55: CB, 57: CB, 52: CB, 51: CY, 59: CY, 53: CY,
}
MAX_SILENT_BARS = 4  # longer pauses split a performance, as in the trainer

BACKBEAT = (1 << SD) | (1 << RS) | (1 << CP)
TIME_KEEPING = (1 << CH) | (1 << OH) | (1 << CB) | (1 << CY)
HATS = (1 << CH) | (1 << OH)
RIDE = 1 << CY
# The right hand keeps time on a voice that it plays on this many steps of a
# bar; one or two ride hits in a bar are strays, not time.
KEEPS_TIME = 4
HAND_RANGE = (0.8, 1.25)  # how far the hand's shares may stray from real, as a ratio
STEPS_PER_BAR = 16
TICKS_PER_STEP = 120  # the export's 480 ticks per quarter note
EVALUATION_CONTEXT = "8"


def real_bars(path, min_velocity):
    """The bars of a MIDI file as the trainer reads it: 16 hit words each."""
    midi = mido.MidiFile(path)
    ticks_per_step = midi.ticks_per_beat / 4.0
    signatures, hits = [], []
    for track in midi.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "time_signature":
                signatures.append((tick, msg.numerator == 4 and msg.denominator == 4))
            elif msg.type == "note_on" and msg.velocity >= max(1, min_velocity) and msg.note in VOICE_MAP:
                hits.append((tick, VOICE_MAP[msg.note]))
    signatures.sort(key=lambda s: s[0])
    if not signatures or signatures[0][0] > 0:
        signatures.insert(0, (0, True))

    bars = []
    for i, (start, four_four) in enumerate(signatures):
        end = signatures[i + 1][0] if i + 1 < len(signatures) else math.inf
        steps = sorted((math.floor((t - start) / ticks_per_step + 0.5), v) for t, v in hits if start <= t < end)
        if end <= start or not steps or not four_four:
            continue
        begin = 0
        while begin < len(steps):
            past = begin + 1
            while past < len(steps) and steps[past][0] // 16 - steps[past - 1][0] // 16 - 1 <= MAX_SILENT_BARS:
                past += 1
            first_bar = steps[begin][0] // 16
            words = [0] * ((steps[past - 1][0] // 16 + 1 - first_bar) * 16)
            for step, voice in steps[begin:past]:
                words[step - first_bar * 16] |= 1 << voice
            bars += [tuple(words[b:b + 16]) for b in range(0, len(words), 16)]
            begin = past
    return bars


def midi_inputs(paths, lists):
    files = []
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in sorted(os.walk(path)):
                files += [os.path.join(root, n) for n in sorted(names) if n.lower().endswith((".mid", ".midi"))]
        else:
            files.append(path)
    for listing in lists or []:
        with open(listing) as f:
            base = os.path.dirname(os.path.abspath(listing))
            files += [os.path.join(base, line.strip()) for line in f if line.strip()]
    return files


def read_all(files, min_velocity, beside=None):
    """Every file's bars, one list; with beside, also whether each bar's
    neighbour in its own file (the bar before or after) keeps time on the ride."""
    bars = []
    for path in files:
        try:
            own = real_bars(path, min_velocity)
        except Exception as e:  # a damaged file is reported and left out, whatever mido makes of it
            print(f"{path}: skipped, {e}", file=sys.stderr)
            continue
        bars += own
        if beside is not None:
            rides = [hits(b, RIDE) >= KEEPS_TIME for b in own]
            beside += [(i > 0 and rides[i - 1]) or (i + 1 < len(own) and rides[i + 1]) for i in range(len(own))]
    return bars


def generated_bars(vuded, models, seed, sets, folder):
    """The first bar of each of the eight variations of one seeded generation."""
    out = os.path.join(folder, f"{seed}.mid")
    args = [vuded, "generate", "--models", models, "--seed", str(seed)]
    args += [a for s in sets for a in ("--set", s)]
    # Last, so that they hold: every variation's first bar, one after another.
    args += ["--set", "lfo=1", "--set", f"patternlength={STEPS_PER_BAR}"]
    args += [a for v in range(8) for a in ("--set", f"enabledVariation{v}=1")]
    subprocess.run([*args, "-o", out], check=True, capture_output=True)
    voice_of = {pitch: voice for voice, pitch in enumerate(DEFAULT_PITCHES)}
    words = [0] * (8 * STEPS_PER_BAR)
    tick = 0
    for msg in mido.MidiFile(out).tracks[0]:
        tick += msg.time
        if msg.type == "note_on" and msg.velocity > 0 and msg.note in voice_of and tick // TICKS_PER_STEP < len(words):
            words[tick // TICKS_PER_STEP] |= 1 << voice_of[msg.note]
    os.remove(out)
    return [tuple(words[v * 16:(v + 1) * 16]) for v in range(8)]


def scattered(seed):
    """A seed's bits mixed (splitmix64), as a whole number of 48 bits. The
    generator's draws follow its seed almost linearly, so consecutive seeds
    open their patterns in a regular cycle rather than at random."""
    z = (seed * 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
    return (z ^ (z >> 31)) >> 16


def generate(vuded, model, seeds, first_seed, sets, jobs, scatter=False):
    with tempfile.TemporaryDirectory() as tmp:
        models = os.path.join(tmp, "models")
        os.mkdir(models)
        shutil.copyfile(model, os.path.join(models, "0.bin"))
        chosen = [scattered(s) if scatter else s for s in range(first_seed, first_seed + seeds)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            runs = pool.map(lambda s: generated_bars(vuded, models, s, sets, tmp), chosen)
            return [bar for bars in runs for bar in bars]


def by_variation(bars):
    """The figures of the first variation's bars and of the other seven's:
    the bars come eight a generation, in variation order."""
    return figures(bars[0::8]), figures([b for i, b in enumerate(bars) if i % 8])


def hits(bar, voices):
    """The steps of a bar on which any of the voices sound."""
    return sum(1 for w in bar if w & voices)


def is_stray(bar):
    """One or two ride hits: not time on the ride."""
    return 1 <= hits(bar, RIDE) <= 2


def stray_limit(real_share):
    """Stray ride hits may come in 1.5 times as many bars as real, or 2 points
    more where real bars hardly have them."""
    return real_share + 0.02 if real_share < 0.04 else 1.5 * real_share


def figures(bars, training=None):
    """Shares of bars, 0 to 1, for each figure."""
    n = max(1, len(bars))
    share = lambda test: sum(1 for b in bars if test(b)) / n
    f = {
        "backbeat": share(lambda b: b[0] & (1 << BD) and b[4] & BACKBEAT and b[12] & BACKBEAT),
        "eighths": share(lambda b: all(b[s] & TIME_KEEPING for s in range(0, 16, 2))),
        "beats": share(lambda b: all(b[s] & TIME_KEEPING for s in range(0, 16, 4))),
        "silent": share(lambda b: not any(b)),
        "voices": [share(lambda b, v=v: any(w & (1 << v) for w in b)) for v in range(11)],
        "ride_time": share(lambda b: hits(b, RIDE) >= KEEPS_TIME),
        "hats_time": share(lambda b: hits(b, HATS) >= KEEPS_TIME),
        "no_hand": share(lambda b: hits(b, HATS) < KEEPS_TIME and hits(b, RIDE) < KEEPS_TIME),
        "stray_ride": share(is_stray),
        # Most real strays are a lone ride on the one, an accent; the opening
        # that chooses the hand never plays it, so the strays after the one
        # are what the generator adds.
        "stray_after_the_one": share(lambda b: is_stray(b) and not b[0] & RIDE),
        "ride_hits": sum(hits(b, RIDE) for b in bars) / n,
    }
    if training is not None:
        sounding = [b for b in bars if any(b)]
        f["verbatim"] = sum(1 for b in sounding if b in training) / max(1, len(sounding))
    return f


def hand_misses(generated, real_sets, names):
    """The right hand's goals that the generated bars miss against each real set."""
    misses = []
    for real, name in zip(real_sets, names):
        against = f" against {name}" if name else ""
        low, high = HAND_RANGE
        for label, key in (("ride keeps time", "ride_time"), ("hats keep time", "hats_time")):
            if real[key] > 0:
                value = generated[key] / real[key]
                if not low <= value <= high:
                    misses.append(f"{label} {value:.2f} of real{against}")
            elif generated[key] > 0.02:
                misses.append(f"{label} {pct(generated[key])}, real none{against}")
        if generated["stray_ride"] > stray_limit(real["stray_ride"]):
            misses.append(f"stray ride {pct(generated['stray_ride'])} over {pct(stray_limit(real['stray_ride']))}{against}")
    return misses


def bits_per_step(trainer, model, files, min_velocity, extra=()):
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as listing:
        listing.write("\n".join(os.path.abspath(f) for f in files) + "\n")
        listing.flush()
        out = subprocess.run([trainer, "evaluate", model, "--context", EVALUATION_CONTEXT, "--min-velocity",
                              str(min_velocity), *extra, "-q", "--files-from", listing.name],
                             check=True, capture_output=True, text=True).stdout
    values = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
    return float(values["bits per step"].split()[0])


def order_one_bits(trainer, train_files, background, share, files, min_velocity):
    with tempfile.TemporaryDirectory() as tmp:
        listing = os.path.join(tmp, "train.txt")
        with open(listing, "w") as f:
            f.write("\n".join(os.path.abspath(p) for p in train_files) + "\n")
        extra = []
        if background:
            others = os.path.join(tmp, "background.txt")
            with open(others, "w") as f:
                f.write("\n".join(os.path.abspath(p) for p in background) + "\n")
            extra = ["--background-from", others, "--background-share", str(share)]
        baseline = os.path.join(tmp, "order1.bin")
        subprocess.run([trainer, "train", "-q", "--order", "1", "--raw", "--min-velocity", str(min_velocity), *extra,
                        "-o", baseline, "--files-from", listing], check=True, capture_output=True)
        return bits_per_step(trainer, baseline, files, min_velocity)


def stray_figures(bars, beside=None):
    """What the bars with 1 or 2 stray ride hits are, as shares of them: where
    the first stray hit falls, the hand the bar keeps and, for real bars (with
    beside), whether a bar beside it keeps time on the ride, or, for generated
    ones (eight variations a generation), whether the first variation strays.
    Beside them, the bars with three ride hits and with none, as shares of all."""
    strays = [i for i, b in enumerate(bars) if is_stray(b)]
    n = max(1, len(strays))
    first = [min(s for s in range(16) if bars[i][s] & RIDE) for i in strays]
    f = {
        "on the one": sum(1 for s in first if s == 0) / n,
        "on beats 2 to 4": sum(1 for s in first if s in (4, 8, 12)) / n,
        "on an off-beat eighth": sum(1 for s in first if s % 4 == 2) / n,
        "on a sixteenth": sum(1 for s in first if s % 2 == 1) / n,
        "kept on the hats": sum(1 for i in strays if hits(bars[i], HATS) >= KEEPS_TIME) / n,
        "kept on neither hand": sum(1 for i in strays if hits(bars[i], HATS) < KEEPS_TIME) / n,
        "three ride hits": sum(1 for b in bars if hits(b, RIDE) == 3) / max(1, len(bars)),
        "no ride": sum(1 for b in bars if hits(b, RIDE) == 0) / max(1, len(bars)),
    }
    if beside is not None:
        f["beside a ride bar"] = sum(1 for i in strays if beside[i]) / n
    else:
        f["in the first variation"] = sum(1 for i in strays if i % 8 == 0) / n
    return f


def grid(bar):
    rows = []
    for v in reversed(range(11)):
        if any(w & (1 << v) for w in bar):
            rows.append(f"  {VOICES[v]} " + "".join(("x" if w & (1 << v) else ("-" if s % 4 else "|"))
                                                      for s, w in enumerate(bar)))
    return "\n".join(rows) if rows else "  (silent)"


def pct(x):
    return f"{100 * x:.1f} %"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build", "tools")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("model", help="the model file (.bin) to measure")
    parser.add_argument("real", nargs="*", help="real MIDI files or folders to compare with")
    parser.add_argument("--files-from", action="append", metavar="LIST", help="more real files, one path a line")
    parser.add_argument("--compare", nargs="*", default=[], metavar="PATH",
                        help="a second set of real files, measured beside the first")
    parser.add_argument("--compare-from", action="append", metavar="LIST", help="more files of the second set")
    parser.add_argument("--train", nargs="*", default=[], metavar="PATH",
                        help="the model's training files or folders: bars found verbatim, and bits per step "
                             "against an order-1 model of them")
    parser.add_argument("--train-from", action="append", metavar="LIST", help="more training files, one path a line")
    parser.add_argument("--background", nargs="*", default=[], metavar="PATH",
                        help="the model's background files (orvo-train --background)")
    parser.add_argument("--background-from", action="append", metavar="LIST", help="more background files")
    parser.add_argument("--background-share", type=float, default=0.25, help="as given to orvo-train (default 0.25)")
    parser.add_argument("--held-out", nargs="*", default=[], metavar="PATH",
                        help="files for bits per step (default: the real files)")
    parser.add_argument("--held-out-from", action="append", metavar="LIST", help="more held-out files")
    parser.add_argument("--mark-ride-bars", action="store_true",
                        help="the model was trained with orvo-train --mark-ride-bars: its bits are scored so")
    parser.add_argument("--seeds", type=int, default=300, help="generations per mode (default 300)")
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--scatter-seeds", action="store_true",
                        help="generate from the seeds' mixed bits rather than the seeds themselves: consecutive "
                             "seeds open their patterns unevenly (the figures differ by several points between "
                             "seed sets)")
    parser.add_argument("--set", action="append", default=[], metavar="ID=VALUE",
                        help="a parameter for every generation, as orvo-vuded takes it")
    parser.add_argument("--min-velocity", type=int, default=40, help="leave out softer real notes (default 40)")
    parser.add_argument("--grid", type=int, default=0, metavar="N", help="print N generated bars of each mode as step grids")
    parser.add_argument("--row", metavar="LABEL", help="print one markdown table row instead of the report")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--vuded", default=os.path.join(build, "orvo-vuded"))
    parser.add_argument("--trainer", default=os.path.join(build, "orvo-train"))
    args = parser.parse_args()

    real_files = midi_inputs(args.real, args.files_from)
    real_beside = []
    real = read_all(real_files, args.min_velocity, real_beside)
    if not real:
        sys.exit("no bars in the real files")
    compare_files = midi_inputs(args.compare, args.compare_from)
    compare = read_all(compare_files, args.min_velocity) if compare_files else None
    train_files = midi_inputs(args.train, args.train_from)
    own = set(train_files)
    background = [f for f in midi_inputs(args.background, args.background_from) if f not in own]
    seen = train_files + background
    training = {b for b in read_all(seen, args.min_velocity) if any(b)} if train_files else None
    # Real bars from training files are no measure of what unseen bars share.
    unseen = not set(map(os.path.abspath, real_files)) & set(map(os.path.abspath, seen))
    held_out = midi_inputs(args.held_out, args.held_out_from) or (real_files if unseen else [])

    modes = {}
    for mode in ("parallel", "beam"):
        bars = generate(args.vuded, args.model, args.seeds, args.first_seed, [f"variationtype={mode}", *args.set], args.jobs,
                        args.scatter_seeds)
        modes[mode] = (bars, figures(bars, training))
    real_figures = figures(real, training if unseen else None)
    compare_figures = figures(compare) if compare else None

    bits = baseline = None
    if train_files and held_out:
        bits = bits_per_step(args.trainer, args.model, held_out, args.min_velocity,
                             ["--mark-ride-bars"] if args.mark_ride_bars else [])
        baseline = order_one_bits(args.trainer, train_files, background, args.background_share, held_out,
                                  args.min_velocity)

    p, r = modes["parallel"][1], real_figures
    ratio = lambda name: p[name] / r[name] if r[name] > 0 else math.inf
    # A voice the real bars hardly have is judged against a floor of 2 %.
    voice_ratios = [p["voices"][v] / max(r["voices"][v], 0.02) for v in range(11)]
    worst = max(range(11), key=lambda v: voice_ratios[v])

    if args.row:
        # generated (parallel) / real [/ second real set]
        c = compare_figures
        def triple(name, voice=None):
            get = (lambda f: f["voices"][voice]) if voice is not None else (lambda f: f[name])
            return f"{pct(get(p))} / {pct(get(r))}" + (f" / {pct(get(c))}" if c else "")
        cells = [args.row, f"{len(real)}" + (f" / {len(compare)}" if c else ""),
                 triple("backbeat"), triple("eighths"), triple("beats"), triple("", CB), triple("", CY),
                 f"{pct(p['silent'])} / {pct(modes['beam'][1]['silent'])}",
                 f"{VOICES[worst]} {pct(p['voices'][worst])} / {pct(r['voices'][worst])}"]
        if training is not None:
            cells.append(f"{pct(p['verbatim'])} / {pct(modes['beam'][1]['verbatim'])} / " + (pct(r["verbatim"]) if unseen else "-"))
        else:
            cells.append("-")
        cells.append(f"{bits / baseline:.3f}" if bits is not None else "-")
        print("| " + " | ".join(cells) + " |")
        # The right hand: a second row, for a table of its own.
        sets = [r] + ([c] if c else [])
        hand = [args.row, f"{len(real)}" + (f" / {len(compare)}" if c else ""),
                triple("ride_time"), triple("stray_ride"), triple("hats_time"), triple("no_hand"),
                " / ".join(f"{f['ride_hits']:.2f}" for f in [p, *sets]),
                "; ".join(hand_misses(p, sets, ["validation", "training"] if c else [""])) or "none"]
        print("| " + " | ".join(hand) + " |")
        return

    generated = len(modes["parallel"][0])
    print(f"{args.model}: {args.seeds} generations per mode ({generated} bars), against {len(real)} real bars "
          f"of {len(real_files)} files" + (f" (and {len(compare)} bars of {len(compare_files)} to compare)" if compare else ""))
    cf = compare_figures
    other = (lambda value: f" {pct(value):>9}") if cf else (lambda value: "")
    print(f"{'':44} {'parallel':>9} {'beam':>9} {'real':>9}" + (f" {'compare':>9}" if cf else "") + "   goal (parallel against real)")
    rows = [
        ("kick on 1, snare, rim or clap on 2 and 4", "backbeat", 0.85),
        ("time-keeping on all eight eighths", "eighths", 0.70),
        ("time-keeping on all four beats", "beats", 0.90),
    ]
    for label, name, goal in rows:
        met = ratio(name) >= goal
        print(f"{label:44} {pct(p[name]):>9} {pct(modes['beam'][1][name]):>9} {pct(r[name]):>9}"
              + (other(cf[name]) if cf else "") + f"   {ratio(name):.2f} of real, at least {goal:.2f}: {'met' if met else 'NOT MET'}")
    for label, name in (("ride keeps time (4 or more ride hits)", "ride_time"), ("hats keep time (4 or more hat hits)", "hats_time")):
        low, high = HAND_RANGE
        value = ratio(name)
        print(f"{label:44} {pct(p[name]):>9} {pct(modes['beam'][1][name]):>9} {pct(r[name]):>9}"
              + (other(cf[name]) if cf else "") + f"   {value:.2f} of real, {low} to {high}: "
              + ("met" if low <= value <= high else "NOT MET"))
    print(f"{'neither keeps time':44} {pct(p['no_hand']):>9} {pct(modes['beam'][1]['no_hand']):>9} {pct(r['no_hand']):>9}"
          + (other(cf["no_hand"]) if cf else ""))
    limit = stray_limit(r["stray_ride"])
    print(f"{'1 or 2 stray ride hits':44} {pct(p['stray_ride']):>9} {pct(modes['beam'][1]['stray_ride']):>9} "
          f"{pct(r['stray_ride']):>9}" + (other(cf["stray_ride"]) if cf else "")
          + f"   at most {pct(limit)}: {'met' if p['stray_ride'] <= limit else 'NOT MET'}")
    print(f"{'  ... none of them on the one':44} {pct(p['stray_after_the_one']):>9} "
          f"{pct(modes['beam'][1]['stray_after_the_one']):>9} {pct(r['stray_after_the_one']):>9}"
          + (other(cf["stray_after_the_one"]) if cf else ""))
    # In parallel mode every variation but the first draws each step on its
    # own after the first's context: a bar the first rides may leave the
    # others a hit or two.
    for label, name in (("ride keeps time, variation 0 / 1 to 7", "ride_time"), ("stray ride, variation 0 / 1 to 7", "stray_ride")):
        print(f"{label:44}" + "".join(f" {pct(f[name]):>9} {pct(g[name]):>9}" for f, g in (by_variation(modes[m][0]) for m in modes))
              + "   parallel / beam")
    # What the stray bars are, as shares of them (the last two as shares of all bars).
    stray_sets = [stray_figures(modes["parallel"][0]), stray_figures(modes["beam"][0]), stray_figures(real, real_beside)]
    labels = [k for k in stray_sets[0] if k not in ("three ride hits", "no ride")]
    labels += ["beside a ride bar", "three ride hits", "no ride"]
    for label in labels:
        name = ("  first stray hit " if label.startswith("on ") else "  stray bars ") + label
        if label in ("three ride hits", "no ride"):
            name = "bars with " + label
        print(f"{name:44} " + " ".join(f"{pct(f[label]) if label in f else '-':>9}" for f in stray_sets))
    print(f"{'ride hits per bar':44} {p['ride_hits']:>9.2f} {modes['beam'][1]['ride_hits']:>9.2f} {r['ride_hits']:>9.2f}"
          + (f" {cf['ride_hits']:>9.2f}" if cf else ""))
    silent_ok = p["silent"] == 0 and modes["beam"][1]["silent"] == 0
    print(f"{'silent bars':44} {pct(p['silent']):>9} {pct(modes['beam'][1]['silent']):>9} {pct(r['silent']):>9}   "
          f"none: {'met' if silent_ok else 'NOT MET'}")
    if training is not None:
        goal = (f"at most the real unseen bars: {'met' if p['verbatim'] <= r['verbatim'] else 'NOT MET'}"
                if unseen else "(the real files are training files)")
        print(f"{'bars found verbatim in the training files':44} {pct(p['verbatim']):>9} "
              f"{pct(modes['beam'][1]['verbatim']):>9} {pct(r['verbatim']) if unseen else '-':>9}   {goal}")
    print("bars in which each voice sounds:")
    for v in range(11):
        flag = "" if voice_ratios[v] <= 1.5 else "   more than 1.5 times the real rate"
        print(f"  {VOICES[v]:42} {pct(p['voices'][v]):>9} {pct(modes['beam'][1]['voices'][v]):>9} "
              f"{pct(r['voices'][v]):>9}" + (other(cf["voices"][v]) if cf else "") + f"   {voice_ratios[v]:.2f}{flag}")
    if bits is not None:
        print(f"bits per step on {len(held_out)} held-out files: {bits:.3f}, order-1 model {baseline:.3f}: {bits / baseline:.3f} of it, "
              f"at most 0.85: {'met' if bits <= 0.85 * baseline else 'NOT MET'}")
    for mode, (bars, _) in modes.items():
        for i, bar in enumerate(bars[:args.grid]):
            seed = args.first_seed + i // 8
            print(f"{mode} bar {i + 1} (seed {scattered(seed) if args.scatter_seeds else seed}, variation {i % 8}):\n{grid(bar)}")


if __name__ == "__main__":
    main()
