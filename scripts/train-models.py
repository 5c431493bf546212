#!/usr/bin/env python3
"""Retrains every shipped model from the Groove MIDI Dataset, byte for byte,
with its feel file beside it (N.feel beside N.bin: how the model's own takes
place and weigh their hits; with --feel-only, only those).

Model 0 learns every 4/4 file of the train split; models 14 and 15 its beats
and its fills; the others one style group each, with the rest of the train
split as a background weighing as much as the style's own files. Each model's
grooves are tuned to the real grooves of its own training files (beats, or
fills for the fills model): orvo-train generates through the plug-in's
generator and holds the time-keeping, the right hand's choice between hats
and ride, the backbeat and the occasional voices to them.

With --evaluate, each model is scored on the validation split of its own
group and across recording sessions of the train split, beside an order-1
model of raw counts trained on exactly what the model learns, background
included. With --grooves, scripts/measure-grooves.py compares each model's
generated bars with the real bars of its group; with --sessions INDEX, model
INDEX retrained without each held-out fold of its training files with the
real beats of that fold. With --feel-report, each model's feel against the
real hits of its group's validation files (its training files where there
are none), measured on exports at Feel 0 and 100 %
(scripts/measure-feel.py, --seeds generations each), and its training takes
measured the same way: the ceiling of a feel learned from them.
"""
import argparse
import collections
import concurrent.futures
import csv
import os
import subprocess
import sys
import tempfile

# Ghost notes (velocity under 40) are left out: the plug-in gives its own
# velocity classes, and without them the grooves read clearer. Smoothing,
# pruning and order predict best across sessions of the train split; the
# opening is sharpened so that the eight variations, which draw their first
# step each on its own, agree on the kick and on hats or ride; the rest of the
# shaping is tuned per model to its reference grooves (see docs/models.md).
READ_OPTIONS = ["--min-velocity", "40"]
TRAIN_OPTIONS = ["--order", "5", "--min-count", "3", "--min-probability", "0.0003", "--min-gain", "10",
                 "--backoff", "3", "--markers", "bars", "--pause", "16", "--sharpen-openings", "2.5",
                 "--sharpen-hand", "2", "--opening-hand",
                 *READ_OPTIONS]
# A style's feel: every drummer's hits weigh the same (the takes are in
# drummerN/sessionM/), so that it is not the feel of the one drummer who
# recorded most of the style. The models of every style keep every hit the
# same: their validation takes are the same drummers in the same proportions,
# and those figures are better so (see docs/models.md).
STYLE_FEEL_OPTIONS = ["--feel-players", "2"]
# The models that choose bars on neither hand on the opening
# (--opening-no-hand): models 0 and 14, a fifth of whose real bars keep time
# on neither hand. The contexts that carry the choice are kept however rare
# for two steps after it, which keeps the models within 4 MiB. The style
# models learn half their counts from a background that keeps time on the
# hats, where a bar chosen on neither hand finds the hats again a few steps
# on (see docs/models.md, "Bars on neither hand"), but for rock, whose bars on
# the ride are marked on every step (below): its hats kept time in 1.4 times
# its real bars, a quarter of which keep time on neither hand.
NO_HAND = (0, 1, 14)
NO_HAND_OPTIONS = ["--opening-no-hand", "--no-hand-steps", "2"]
# They also choose on the opening the bars whose hand keeps all eight
# eighths (--opening-eighths): a context of five steps cannot tell an eighth-
# note hand from a quarter-note one early in the bar, and without the choice
# their generated bars mixed the two (see docs/models.md, "The eighths chosen
# on the opening").
EIGHTHS = (0, 14)
EIGHTHS_OPTIONS = ["--opening-eighths"]
# The beats model's tuning takes half of each step: its ride's choice, its
# choices of no hand and of the eighths and the hand's power move the same
# openings' bars and, with whole steps, overshot each other.
DAMPED = (14,)
DAMPED_OPTIONS = ["--tuning-step", "0.5", "--tuning-rounds", "24"]
# The hand's keeping to ride or hats, sharpened harder where a style rides and
# its bars that chose the ride dropped it after a hit or two for the
# background's hats: jazz, whose time is the ride, afrobeat, and country and
# blues and pop, whose few takes ride whole sections.
HAND_POWERS = {4: "3", 10: "3", 11: "3", 13: "3"}
# Where a style rides, a bar that chose the ride dropped it after a hit or
# two: the contexts that carry it on were pruned to shorter ones, which the
# background fills with hats. They are kept however rare for two steps after
# the ride's last hit in afrobeat, and in funk, hip-hop and new orleans (see
# STRAYS_AFTER_THE_ONE below), three in jazz and latin (see docs/models.md, "A
# bar on the ride carried on"); soul, country and blues and pop, whose ride
# plays the quarter notes or the shuffle, for four.
RIDE_STEPS = {2: "2", 3: "2", 4: "3", 5: "3", 8: "2", 9: "4", 10: "4", 11: "4", 13: "2"}
# With the ride carried on, the tuning held the strays back by a bias that
# also holds back the ride wherever a real bar takes it up, at a price in bits
# and in beam mode's ride: it goes no lower than this (see docs/models.md,
# "The ride carried on without its price in bits").
LEAST_STRAY_RIDE = {4: "-1.5", 5: "-2.5"}
# ... and latin's ride choice settled under its real ride: it aims higher.
# So does funk's, whose strays held past the one left its ride at three
# quarters of its training beats' bars; it aims at 1.2, between them and its
# validation drummers, who ride less; hip-hop's, marked, rode in a few seeds'
# bars only; rock's lifts its ride beside the bars on neither hand (see
# docs/models.md, "Rock's hats, funk's and hip-hop's ride").
RIDE_AIMS = {1: "1.05", 2: "1.2", 3: "2", 5: "1.25"}
# Where the style keeps time on the hats and a bar that chose the ride dropped
# it after a hit or two all the same (funk, hip-hop, new orleans), those
# contexts are kept too (above), and the strays are held to the real bars' strays
# after the one: most real strays are a lone ride on the one, which the
# opening that chooses the hand does not play, so they made room for strays
# mid-bar that real bars do not have (see docs/models.md, "Strays where the
# hats keep time").
STRAYS_AFTER_THE_ONE = (2, 3, 8)
# Where a style hardly rode, its bars that chose the ride played it once or
# twice and took the background's hats: the contexts that reach back to the
# opening's choice are kept for four steps after it, the ride heard or not,
# and the hand keeps to the ride in them: pop (see docs/models.md, "The styles
# that hardly ride").
RIDE_CHOICE_STEPS = {11: "4"}
# Where a style's hats keep time beside the ride, a context of hats may be
# either kind of bar once the opening's mark is out of reach, and the ride
# leaked into the bars on the hats: every step of a bar on the ride carries
# the mark, and its real takes are scored marked as learned: afro-cuban, and
# afrobeat and highlife (see docs/models.md, "What the stray bars are"); jazz
# and latin, whose strays the ride carried on and the floor under their bias
# had not brought to real (see "The ride's bars marked: jazz and latin");
# soul and country and blues, whose bars that chose the ride dropped it or
# whose ride came in after the hats' opening: marked, a bar keeps its hand
# without the contexts kept for the choice, which grew the models past 4 MiB
# (see docs/models.md, "Stray bars marked where the ride comes by sections");
# rock, where the marks let the choice of no hand hold against the
# background's hats; and hip-hop, whose ride rode in a few seeds' bars only
# (see docs/models.md, "Rock's hats, funk's and hip-hop's ride").
MARK_RIDE_BARS = (1, 3, 4, 5, 6, 9, 10, 13)
MARK_RIDE_BARS_OPTIONS = ["--mark-ride-bars"]
# The one baseline every model is held to: first order, raw counts, trained
# on the model's own files and background alike.
BASELINE_OPTIONS = ["--order", "1", "--raw", *READ_OPTIONS]
# A style model's background, the other styles, weighs as much as its own
# files, but where the background's right hand drowns the style's own: it
# keeps time on the hats, and bars that chose the ride on the opening find
# the hats again a few steps on: funk, and country and blues (see
# docs/models.md, "The style models' right hand").
BACKGROUND_SHARE = "0.5"
BACKGROUND_SHARES = {2: "0.25", 10: "0.25"}
EVALUATION_CONTEXT = "8"
FOLDS = 4

# The models that learn no background: all styles, and the two beat types.
WHOLE = (0, 14, 15)
FILLS = 15
GROUPS = [
    ("all 4/4 styles", lambda r: True),
    ("rock", lambda r: r["genre"] == "rock"),
    ("funk", lambda r: r["genre"] == "funk"),
    ("hip-hop", lambda r: r["genre"] == "hiphop"),
    ("jazz", lambda r: r["genre"] == "jazz"),
    ("latin", lambda r: r["genre"] == "latin"),
    ("afro-cuban", lambda r: r["genre"] == "afrocuban"),
    ("punk", lambda r: r["genre"] == "punk"),
    ("new orleans", lambda r: r["genre"] == "neworleans"),
    ("soul", lambda r: r["genre"] == "soul"),
    ("country and blues", lambda r: r["genre"] in ("country", "blues")),
    ("pop", lambda r: r["genre"] == "pop"),
    ("reggae", lambda r: r["genre"] == "reggae"),
    ("afrobeat and highlife", lambda r: r["genre"] in ("afrobeat", "highlife")),
    ("beats only", lambda r: r["beat_type"] == "beat"),
    ("fills only", lambda r: r["beat_type"] == "fill"),
]


def read_rows(data):
    with open(os.path.join(data, "info.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        r["genre"] = r["style"].split("/")[0]
    return [r for r in rows if r["time_signature"] == "4-4"]


def file_list(folder, data, rows, name):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        for r in rows:
            f.write(os.path.join(data, r["midi_filename"]) + "\n")
    return path


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def evaluate(trainer, model, files, index=None):
    """Coverage (%), bits per step and steps of a model (the model INDEX, scored
    as it was learned) on the listed files."""
    marked = MARK_RIDE_BARS_OPTIONS if index in MARK_RIDE_BARS else []
    out = run([trainer, "evaluate", model, "--context", EVALUATION_CONTEXT, *READ_OPTIONS, *marked, "-q", "--files-from", files])
    values = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
    return float(values["coverage"].split()[0]), float(values["bits per step"].split()[0]), int(values["steps"])


def reference_rows(index, rows):
    """The real grooves a model is tuned to: its own training beats, or fills."""
    beat_type = "fill" if index == FILLS else "beat"
    return [r for r in rows if r["beat_type"] == beat_type] or rows


def hand_options(index):
    return ["--sharpen-hand", HAND_POWERS[index]] if index in HAND_POWERS else []


def ride_options(index):
    steps = ["--ride-steps", RIDE_STEPS[index]] if index in RIDE_STEPS else []
    floor = ["--least-stray-ride", LEAST_STRAY_RIDE[index]] if index in LEAST_STRAY_RIDE else []
    aim = ["--ride-aim", RIDE_AIMS[index]] if index in RIDE_AIMS else []
    return steps + floor + aim + (["--strays-after-the-one"] if index in STRAYS_AFTER_THE_ONE else [])


def ride_choice_options(index):
    return ["--ride-choice-steps", RIDE_CHOICE_STEPS[index]] if index in RIDE_CHOICE_STEPS else []


def feel_options(index):
    return [] if index in WHOLE else STYLE_FEEL_OPTIONS


def background_share(index):
    return BACKGROUND_SHARES.get(index, BACKGROUND_SHARE)


def background_options(background, index):
    return ["--background-from", background, "--background-share", background_share(index)] if background else []


def train_model(trainer, data, own, others, index, model, tmp, tag=""):
    """Trains one model from its own rows and (unless it is whole) the others as background."""
    own_list = file_list(tmp, data, own, f"{index}{tag}-train.txt")
    background = None if index in WHOLE else file_list(tmp, data, others, f"{index}{tag}-background.txt")
    reference = file_list(tmp, data, reference_rows(index, own), f"{index}{tag}-reference.txt")
    no_hand = NO_HAND_OPTIONS if index in NO_HAND else []
    eighths = EIGHTHS_OPTIONS if index in EIGHTHS else []
    damped = DAMPED_OPTIONS if index in DAMPED else []
    marked = MARK_RIDE_BARS_OPTIONS if index in MARK_RIDE_BARS else []
    run([trainer, "train", "-q", *TRAIN_OPTIONS, *hand_options(index), *ride_options(index), *ride_choice_options(index),
         *feel_options(index), *no_hand, *eighths, *damped, *marked,
         *background_options(background, index),
         "--reference-from", reference, "-o", model, "--files-from", own_list])
    return own_list, background


def order_one(trainer, own_list, background, index, model):
    run([trainer, "train", "-q", *BASELINE_OPTIONS, *background_options(background, index), "-o", model, "--files-from", own_list])


def check(args):
    rows = read_rows(args.data)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "models")
        subprocess.run([sys.executable, __file__, "--data", args.data, "--trainer", args.trainer, "--out", out],
                       check=True, capture_output=True)
        for index in range(len(GROUPS)):
            for kind, name in (("model", f"{index}.bin"), ("feel", f"{index}.feel")):
                shipped = os.path.join(args.check, name)
                if not os.path.exists(shipped):
                    failures.append(f"{kind} {index} is not shipped ({name})")
                    continue
                with open(os.path.join(out, name), "rb") as a, open(shipped, "rb") as b:
                    if a.read() != b.read():
                        failures.append(f"{kind} {index} does not retrain to the shipped bytes")
        train = file_list(tmp, args.data, [r for r in rows if r["split"] == "train"], "train.txt")
        valid = file_list(tmp, args.data, [r for r in rows if r["split"] == "validation"], "valid.txt")
        baseline = os.path.join(tmp, "order1.bin")
        order_one(args.trainer, train, None, 0, baseline)
        cov, bits, _ = evaluate(args.trainer, os.path.join(args.check, "0.bin"), valid)
        bcov, bbits, _ = evaluate(args.trainer, baseline, valid)
        print(f"model 0: coverage {cov:.2f} %, {bits:.3f} bits per step; order 1: {bcov:.2f} %, {bbits:.3f}")
        if cov < bcov - 0.5:
            failures.append("model 0 covers less than the order-1 baseline")
        if bits > 0.85 * bbits:
            failures.append("model 0 does not save 15 % of the order-1 bits")
    for f in failures:
        print(f)
    return 1 if failures else 0


def folds(own):
    """Held-out folds of a style's training files: by recording session where
    there are enough sessions, else by take."""
    sessions = collections.Counter(r["session"] for r in own)
    if len(sessions) >= FOLDS:
        parts, sizes = [[] for _ in range(FOLDS)], [0] * FOLDS
        for session, size in sorted(sessions.items(), key=lambda s: (-s[1], s[0])):
            k = sizes.index(min(sizes))
            parts[k].append(session)
            sizes[k] += size
        return "session", [[r for r in own if r["session"] in part] for part in parts]
    ordered = sorted(own, key=lambda r: r["id"])
    return "take", [ordered[k::FOLDS] for k in range(FOLDS)]


def cross_validate(args, rows, index, keep, tmp):
    """Bits per step of the model and of its order-1 baseline on held-out folds, summed over folds."""
    own = [r for r in rows if r["split"] == "train" and keep(r)]
    others = [r for r in rows if r["split"] == "train" and not keep(r)]
    kind, parts = folds(own)
    model_bits = baseline_bits = 0.0
    for k, held in enumerate(parts):
        kept = [r for r in own if r not in held]
        model = os.path.join(tmp, f"{index}-fold{k}.bin")
        baseline = os.path.join(tmp, f"{index}-fold{k}-order1.bin")
        own_list, background = train_model(args.trainer, args.data, kept, others, index, model, tmp, f"-fold{k}")
        order_one(args.trainer, own_list, background, index, baseline)
        held_list = file_list(tmp, args.data, held, f"{index}-fold{k}-held.txt")
        _, bits, steps = evaluate(args.trainer, model, held_list, index)
        _, bbits, _ = evaluate(args.trainer, baseline, held_list)
        model_bits += bits * steps
        baseline_bits += bbits * steps
    return kind, model_bits / baseline_bits


def evaluate_row(args, rows, index, style, keep, tmp):
    model = os.path.join(args.out, f"{index}.bin")
    own = [r for r in rows if r["split"] == "train" and keep(r)]
    others = [r for r in rows if r["split"] == "train" and not keep(r)]
    own_list = file_list(tmp, args.data, own, f"{index}-own.txt")
    background = None if index in WHOLE else file_list(tmp, args.data, others, f"{index}-others.txt")
    kind, cv = cross_validate(args, rows, index, keep, tmp)
    cells = [f"{index}", "", style, f"{len(own)}", f"{os.path.getsize(model)}"]
    valid = [r for r in rows if r["split"] == "validation" and keep(r)]
    if valid:
        valid_list = file_list(tmp, args.data, valid, f"{index}-valid.txt")
        baseline = os.path.join(tmp, f"{index}-order1.bin")
        order_one(args.trainer, own_list, background, index, baseline)
        cov, bits, _ = evaluate(args.trainer, model, valid_list, index)
        bcov, bbits, _ = evaluate(args.trainer, baseline, valid_list)
        cells += [f"{len(valid)}", f"{cov:.2f} %", f"{bits:.3f}", f"{bcov:.2f} %", f"{bbits:.3f}", f"{bits / bbits:.3f}"]
    else:
        cells += ["0", "-", "-", "-", "-", "-"]
    cells.append(f"{cv:.3f} (by {kind})")
    return "| " + " | ".join(cells) + " |"


def grooves_row(args, rows, index, style, keep, tmp):
    # Real bars: the validation split's beats of the group (fills for the
    # fills model), or its training beats where the validation split has none;
    # the training beats beside them.
    beat_type = "fill" if index == FILLS else "beat"
    valid = [r for r in rows if r["split"] == "validation" and keep(r)]
    own = [r for r in rows if r["split"] == "train" and keep(r)]
    trained = [r for r in own if r["beat_type"] == beat_type]
    real = [r for r in valid if r["beat_type"] == beat_type]
    label = f"{index} {style}"
    if not real:
        real = trained
        label += " (training bars)"
    train_list = file_list(tmp, args.data, own, f"{index}-train.txt")
    measure = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "measure-grooves.py"),
               os.path.join(args.out, f"{index}.bin"),
               "--files-from", file_list(tmp, args.data, real, f"{index}-real.txt"),
               "--compare-from", file_list(tmp, args.data, trained, f"{index}-trained.txt"),
               "--train-from", train_list, "--seeds", str(args.seeds), "--row", label,
               "--vuded", args.vuded, "--trainer", args.trainer]
    if valid:
        measure += ["--held-out-from", file_list(tmp, args.data, valid, f"{index}-held-out.txt")]
    measure += MARK_RIDE_BARS_OPTIONS if index in MARK_RIDE_BARS else []
    if index not in WHOLE:
        others = [r for r in rows if r["split"] == "train" and not keep(r)]
        measure += ["--background-from", file_list(tmp, args.data, others, f"{index}-background.txt"),
                    "--background-share", args.background_share or background_share(index)]
    return run(measure).strip()


def feel_row(args, rows, index, style, keep, tmp):
    """One model's exports against its group's validation takes (training
    takes where there are none): positions that meet each goal, grid / feel."""
    real = [r for r in rows if r["split"] == "validation" and keep(r)]
    trained = [r for r in rows if r["split"] == "train" and keep(r)]
    label = f"{index} {style}"
    # The ceiling: the training takes themselves against the real ones
    # (against themselves, where they are the real ones, it says nothing).
    reference = ["--reference-takes", file_list(tmp, args.data, trained, f"{index}-feel-trained.txt"),
                 "--reference-players", "0" if index in WHOLE else STYLE_FEEL_OPTIONS[1]] if real else []
    if not real:
        real = trained
        label += " (training takes)"
    drummers = len({r["drummer"] for r in real})
    label += f", {len(real)} take{'s' if len(real) > 1 else ''} of {drummers} drummer{'s' if drummers > 1 else ''}"
    return run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "measure-feel.py"),
                os.path.join(args.out, f"{index}.bin"), *READ_OPTIONS,
                "--files-from", file_list(tmp, args.data, real, f"{index}-feel-real.txt"), *reference,
                "--seeds", str(args.seeds), "--length", str(args.feel_length), "--row", label,
                "--vuded", args.vuded, "--trainer", args.trainer]).strip()


def session_grooves(args, rows, index, tmp):
    """The model retrained without each held-out fold of its training files
    (by session where there are enough), measured against that fold's real
    beats: rows for the groove table and the right hand's."""
    style, keep = GROUPS[index]
    own = [r for r in rows if r["split"] == "train" and keep(r)]
    others = [r for r in rows if r["split"] == "train" and not keep(r)]
    kind, parts = folds(own)
    beat_type = "fill" if index == FILLS else "beat"
    grooves, hands = [], []
    for k, held in enumerate(parts):
        real = [r for r in held if r["beat_type"] == beat_type]
        if not real:
            continue
        kept = [r for r in own if r not in held]
        model = os.path.join(tmp, f"{index}-fold{k}.bin")
        own_list, background = train_model(args.trainer, args.data, kept, others, index, model, tmp, f"-fold{k}")
        measure = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "measure-grooves.py"), model,
                   "--files-from", file_list(tmp, args.data, real, f"{index}-fold{k}-real.txt"),
                   "--seeds", str(args.seeds), "--row", f"{index} {style}, held-out {kind} fold {k + 1}",
                   "--vuded", args.vuded, "--trainer", args.trainer]
        groove, hand = run(measure).strip().splitlines()
        grooves.append(groove)
        hands.append(hand)
    return grooves, hands


def groups_chosen(parser, only):
    """The (index, (style, keep)) pairs a report covers: every model, or those --only names."""
    if not only:
        return list(enumerate(GROUPS))
    try:
        indices = sorted({int(part) for part in only.split(",")})
    except ValueError:
        parser.error(f"--only: not a list of model numbers: {only}")
    if any(not 0 <= index < len(GROUPS) for index in indices):
        parser.error(f"--only: model numbers run from 0 to {len(GROUPS) - 1}")
    return [(index, GROUPS[index]) for index in indices]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", default=os.path.join(here, "..", "..", "shared", "data", "groove"))
    parser.add_argument("--trainer", default=os.path.join(here, "..", "build", "tools", "orvo-train"))
    parser.add_argument("--vuded", default=os.path.join(here, "..", "build", "tools", "orvo-vuded"))
    parser.add_argument("--out", default=os.path.join(here, "..", "models"))
    parser.add_argument("--evaluate", action="store_true",
                        help="score the models in --out on the validation split and across sessions (retrains per fold)")
    parser.add_argument("--grooves", action="store_true",
                        help="measure the models in --out (without training them) with measure-grooves.py")
    parser.add_argument("--sessions", type=int, metavar="INDEX",
                        help="retrain model INDEX without each held-out fold of its training files (by recording "
                             "session) and measure its grooves against that fold's real beats")
    parser.add_argument("--seeds", type=int, default=300, help="generations per mode for --grooves and --sessions")
    parser.add_argument("--background-share",
                        help="for --grooves: the share the models' background was trained with (default: each "
                             "model's own)")
    parser.add_argument("--feel-report", action="store_true",
                        help="measure the models in --out and their feel files against real takes on exports "
                             "(scripts/measure-feel.py)")
    parser.add_argument("--feel-length", type=int, default=16, metavar="STEPS",
                        help="for --feel-report: each variation's pattern length (default 16, its first bar)")
    parser.add_argument("--feel-only", action="store_true",
                        help="learn only each model's feel file into --out, leaving the models as they are")
    parser.add_argument("--only", metavar="INDICES",
                        help="for --grooves, --evaluate, --feel-report and --feel-only: these models only, "
                             "comma-separated (e.g. 4,5)")
    parser.add_argument("--check", metavar="SHIPPED",
                        help="retrain into a scratch folder, compare byte for byte with the models in SHIPPED "
                             "and check model 0 against the order-1 baseline; exit 77 when the data is absent")
    args = parser.parse_args()

    if not os.path.isdir(args.data):
        if args.check:
            print(f"skipped: no training data at {args.data}")
            sys.exit(77)
        sys.exit(f"no training data at {args.data}")
    if args.check:
        sys.exit(check(args))
    rows = read_rows(args.data)
    os.makedirs(args.out, exist_ok=True)
    chosen = groups_chosen(parser, args.only)

    with tempfile.TemporaryDirectory() as tmp:
        if args.sessions is not None:
            grooves, hands = session_grooves(args, rows, args.sessions, tmp)
            print("\n".join(grooves))
            print()
            print("\n".join(hands))
            return

        if args.grooves:
            print("| model (real bars) | real bars / training bars | backbeat | all eighths | all four beats | crash | ride "
                  "| silent bars, parallel / beam | most overplayed voice | verbatim, parallel / beam / real | bits / order-1 |")
            print("|---|---|---|---|---|---|---|---|---|---|---|")
            hands = []
            for index, (style, keep) in chosen:
                groove, hand = grooves_row(args, rows, index, style, keep, tmp).splitlines()
                print(groove, flush=True)
                hands.append(hand)
            # The right hand, generated (parallel) / real bars / training bars.
            print()
            print("| model (real bars) | real bars / training bars | ride keeps time | 1 or 2 stray ride hits | hats keep time "
                  "| neither keeps time | ride hits per bar | right-hand goals missed |")
            print("|---|---|---|---|---|---|---|---|")
            for hand in hands:
                print(hand)
            return

        if args.evaluate:
            print("| model | name | style | train files | size (bytes) | validation files | coverage | bits/step "
                  "| order-1 coverage | order-1 bits/step | bits / order-1 | bits / order-1, held-out folds |")
            print("|---|---|---|---|---|---|---|---|---|---|---|---|")
            for index, (style, keep) in chosen:
                print(evaluate_row(args, rows, index, style, keep, tmp), flush=True)
            return

        if args.feel_report:
            # Each goal: positions met on the grid / with the feel / by the training takes themselves.
            print("| model (real takes) | positions (hits) | mean offset within 0.1 | offset spread within 25 % "
                  "| mean velocity within 10 % | velocity spread within 25 % | mean offset error (sixteenths) "
                  "| played under 20 times |")
            print("|---|---|---|---|---|---|---|---|")
            for index, (style, keep) in chosen:
                print(feel_row(args, rows, index, style, keep, tmp), flush=True)
            return

        if args.feel_only:
            for index, (style, keep) in chosen:
                own = [r for r in rows if r["split"] == "train" and keep(r)]
                others = [r for r in rows if r["split"] == "train" and not keep(r)]
                background = None if index in WHOLE else file_list(tmp, args.data, others, f"{index}-background.txt")
                feel = os.path.join(args.out, f"{index}.feel")
                run([args.trainer, "feel", "-q", *READ_OPTIONS, *feel_options(index), *background_options(background, index), "-o", feel,
                     "--files-from", file_list(tmp, args.data, own, f"{index}-own.txt")])
                print(f"{feel}: {style}, {len(own)} files")
            return

        # Two at a time: each run is one process reading its own files.
        def train(group):
            index, (style, keep) = group
            own = [r for r in rows if r["split"] == "train" and keep(r)]
            others = [r for r in rows if r["split"] == "train" and not keep(r)]
            train_model(args.trainer, args.data, own, others, index, os.path.join(args.out, f"{index}.bin"), tmp)
            return f"{os.path.join(args.out, f'{index}.bin')}: {style}, {len(own)} files" + \
                ("" if index in WHOLE else ", the other styles as background")

        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            for line in pool.map(train, enumerate(GROUPS)):
                print(line)


if __name__ == "__main__":
    main()
