#!/usr/bin/env python3
"""Retrains every shipped model from the Groove MIDI Dataset, byte for byte.

Model 0 learns every 4/4 file of the train split; the others one style group
each, with the rest of the train split as a background at a quarter of the
counts. With --evaluate, each model is scored on the validation split of its
own group, beside an order-1 model of raw counts trained on the group's own
files. With --grooves, scripts/measure-grooves.py compares each model's
generated bars with the validation split's real bars of its group.
"""
import argparse
import concurrent.futures
import csv
import os
import subprocess
import sys
import tempfile

# Ghost notes (velocity under 40) are left out: the plug-in gives its own
# velocity classes, and without them the grooves read clearer.
# Smoothing, pruning and order score best on the validation split and across
# sessions of the train split. The generator draws every variation but the
# first after the first's short context, step by step: sharpening the odds of
# each voice, of the time-keeping hand and of the opening in the short contexts
# steadies the pulse and the backbeat (see the README's groove table).
READ_OPTIONS = ["--min-velocity", "40"]
TRAIN_OPTIONS = ["--order", "5", "--min-count", "3", "--min-probability", "0.000002", "--min-gain", "10",
                 "--backoff", "3", "--markers", "bars", "--pause", "16",
                 "--sharpen-voices", "1.15", "--sharpen-time", "1.8", "--sharpen-openings", "1.6",
                 *READ_OPTIONS]
BASELINE_OPTIONS = ["--order", "1", "--raw", *READ_OPTIONS]
# A style model learns the other styles too, as this share of its counts.
BACKGROUND_SHARE = "0.25"
EVALUATION_CONTEXT = "8"

# The models that learn no background: all styles, and the two beat types.
WHOLE = (0, 14, 15)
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


def evaluate(trainer, model, files):
    out = run([trainer, "evaluate", model, "--context", EVALUATION_CONTEXT, *READ_OPTIONS, "-q", "--files-from", files])
    values = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
    return float(values["coverage"].split()[0]), float(values["bits per step"].split()[0])


def check(args):
    rows = read_rows(args.data)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "models")
        subprocess.run([sys.executable, __file__, "--data", args.data, "--trainer", args.trainer, "--out", out],
                       check=True, capture_output=True)
        for index in range(len(GROUPS)):
            with open(os.path.join(out, f"{index}.bin"), "rb") as a, open(os.path.join(args.check, f"{index}.bin"), "rb") as b:
                if a.read() != b.read():
                    failures.append(f"model {index} does not retrain to the shipped bytes")
        train = file_list(tmp, args.data, [r for r in rows if r["split"] == "train"], "train.txt")
        valid = file_list(tmp, args.data, [r for r in rows if r["split"] == "validation"], "valid.txt")
        baseline = os.path.join(tmp, "order1.bin")
        run([args.trainer, "train", "-q", *BASELINE_OPTIONS, "-o", baseline, "--files-from", train])
        cov, bits = evaluate(args.trainer, os.path.join(args.check, "0.bin"), valid)
        bcov, bbits = evaluate(args.trainer, baseline, valid)
        print(f"model 0: coverage {cov:.2f} %, {bits:.3f} bits per step; order 1: {bcov:.2f} %, {bbits:.3f}")
        if cov < bcov - 0.5:
            failures.append("model 0 covers less than the order-1 baseline")
        if bits > 0.85 * bbits:
            failures.append("model 0 does not save 15 % of the order-1 bits")
    for f in failures:
        print(f)
    return 1 if failures else 0


def train_model(trainer, data, rows, index, keep, out, tmp, options=TRAIN_OPTIONS):
    """Trains one model; returns its own train rows and the background list (or None)."""
    train = [r for r in rows if r["split"] == "train" and keep(r)]
    train_list = file_list(tmp, data, train, f"{index}-train.txt")
    background = None
    if index not in WHOLE:
        background = file_list(tmp, data, [r for r in rows if r["split"] == "train" and not keep(r)], f"{index}-background.txt")
    model = os.path.join(out, f"{index}.bin")
    run([trainer, "train", "-q", *options, *background_options(background), "-o", model, "--files-from", train_list])
    return train, train_list, background


def background_options(background):
    return ["--background-from", background, "--background-share", BACKGROUND_SHARE] if background else []


def grooves_row(args, rows, index, style, keep, tmp, model, train_list, background):
    # Real bars: the validation split's beats of the group (fills for the
    # fills model), or its training beats where the validation split has none.
    beat_type = "fill" if index == 15 else "beat"
    valid = [r for r in rows if r["split"] == "validation" and keep(r)]
    real = [r for r in valid if r["beat_type"] == beat_type]
    label = f"{index} {style}"
    if not real:
        real = [r for r in rows if r["split"] == "train" and keep(r) and r["beat_type"] == beat_type]
        label += " (training bars)"
    measure = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "measure-grooves.py"), model,
               "--files-from", file_list(tmp, args.data, real, f"{index}-real.txt"),
               "--train-from", train_list, "--seeds", str(args.seeds), "--row", label,
               "--vuded", args.vuded, "--trainer", args.trainer]
    if valid:
        measure += ["--held-out-from", file_list(tmp, args.data, valid, f"{index}-held-out.txt")]
    if background:
        measure += ["--background-from", background, "--background-share", BACKGROUND_SHARE]
    return run(measure).strip()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data", default=os.path.join(here, "..", "..", "shared", "data", "groove"))
    parser.add_argument("--trainer", default=os.path.join(here, "..", "build", "tools", "orvo-train"))
    parser.add_argument("--vuded", default=os.path.join(here, "..", "build", "tools", "orvo-vuded"))
    parser.add_argument("--out", default=os.path.join(here, "..", "models"))
    parser.add_argument("--evaluate", action="store_true")
    parser.add_argument("--grooves", action="store_true",
                        help="measure the models in --out (without training them) with measure-grooves.py")
    parser.add_argument("--seeds", type=int, default=300, help="generations per mode for --grooves")
    parser.add_argument("--no-background", action="store_true",
                        help="for --grooves: the models learned their own files only, without background")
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

    with tempfile.TemporaryDirectory() as tmp:
        if args.grooves:
            print("| model (real bars) | real bars | backbeat | all eighths | all four beats | silent bars, parallel / beam "
                  "| most overplayed voice | verbatim | bits / order-1 |")
            print("|---|---|---|---|---|---|---|---|---|")
            for index, (style, keep) in enumerate(GROUPS):
                train = [r for r in rows if r["split"] == "train" and keep(r)]
                train_list = file_list(tmp, args.data, train, f"{index}-train.txt")
                background = None
                if index not in WHOLE and not args.no_background:
                    background = file_list(tmp, args.data, [r for r in rows if r["split"] == "train" and not keep(r)],
                                           f"{index}-background.txt")
                print(grooves_row(args, rows, index, style, keep, tmp, os.path.join(args.out, f"{index}.bin"),
                                  train_list, background), flush=True)
            return

        if args.evaluate:
            print("| model | name | style | train files | size (bytes) | coverage | bits/step | order-1 coverage "
                  "| order-1 bits/step | order-1 of the style's own files, bits/step |")
            print("|---|---|---|---|---|---|---|---|---|---|")
        # Two at a time: each run is one process reading its own files.
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            trained = list(pool.map(lambda g: train_model(args.trainer, args.data, rows, g[0], g[1][1], args.out, tmp),
                                    enumerate(GROUPS)))
        for index, (style, keep) in enumerate(GROUPS):
            train, train_list, background = trained[index]
            model = os.path.join(args.out, f"{index}.bin")
            if not args.evaluate:
                print(f"{model}: {style}, {len(train)} files" + (", the other styles as background" if background else ""))
                continue
            size = os.path.getsize(model)
            valid = [r for r in rows if r["split"] == "validation" and keep(r)]
            if not valid:
                print(f"| {index} | | {style} | {len(train)} | {size} | - | - | - | - | - |")
                continue
            valid_list = file_list(tmp, args.data, valid, f"{index}-valid.txt")
            # The baseline learns what the model learns, background included.
            baseline = os.path.join(tmp, f"{index}-order1.bin")
            run([args.trainer, "train", "-q", *BASELINE_OPTIONS, *background_options(background), "-o", baseline,
                 "--files-from", train_list])
            cov, bits = evaluate(args.trainer, model, valid_list)
            bcov, bbits = evaluate(args.trainer, baseline, valid_list)
            own = "same"
            if background:
                run([args.trainer, "train", "-q", *BASELINE_OPTIONS, "-o", baseline, "--files-from", train_list])
                own = f"{evaluate(args.trainer, baseline, valid_list)[1]:.3f}"
            print(f"| {index} | | {style} | {len(train)} | {size} | {cov:.2f} % | {bits:.3f} | {bcov:.2f} % | {bbits:.3f} | {own} |")


if __name__ == "__main__":
    main()
