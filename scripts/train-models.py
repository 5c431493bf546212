#!/usr/bin/env python3
"""Retrains every shipped model from the Groove MIDI Dataset, byte for byte.

Model 0 learns every 4/4 file of the train split; the others one style group
each. With --evaluate, each model is scored on the validation split of its
own group, beside an order-1 model of raw counts trained on the same files.
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile

# Chosen on the validation split: see the README's model table.
# Ghost notes (velocity under 40) are left out: the plug-in gives its own
# velocity classes, and without them the grooves read clearer.
# Sharpening by 1.2 is the most that keeps model 0 15 % under the order-1
# bits; it brings generated bars closer to the drummers' own.
READ_OPTIONS = ["--min-velocity", "40"]
TRAIN_OPTIONS = ["--order", "8", "--min-count", "5", "--min-probability", "0.000002",
                 "--min-gain", "28", "--markers", "bars", "--sharpen", "1.2", *READ_OPTIONS]
BASELINE_OPTIONS = ["--order", "1", "--raw", *READ_OPTIONS]
EVALUATION_CONTEXT = "8"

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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data", default=os.path.join(here, "..", "..", "shared", "data", "groove"))
    parser.add_argument("--trainer", default=os.path.join(here, "..", "build", "tools", "orvo-train"))
    parser.add_argument("--out", default=os.path.join(here, "..", "models"))
    parser.add_argument("--evaluate", action="store_true")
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
        if args.evaluate:
            print("| model | name | style | train files | size (bytes) | coverage | bits/step | order-1 coverage | order-1 bits/step |")
            print("|---|---|---|---|---|---|---|---|---|")
        for index, (style, keep) in enumerate(GROUPS):
            train = [r for r in rows if r["split"] == "train" and keep(r)]
            valid = [r for r in rows if r["split"] == "validation" and keep(r)]
            train_list = file_list(tmp, args.data, train, f"{index}-train.txt")
            model = os.path.join(args.out, f"{index}.bin")
            run([args.trainer, "train", "-q", *TRAIN_OPTIONS, "-o", model, "--files-from", train_list])
            if not args.evaluate:
                print(f"{model}: {style}, {len(train)} files")
                continue
            size = os.path.getsize(model)
            if not valid:
                print(f"| {index} | | {style} | {len(train)} | {size} | - | - | - | - |")
                continue
            valid_list = file_list(tmp, args.data, valid, f"{index}-valid.txt")
            baseline = os.path.join(tmp, f"{index}-order1.bin")
            run([args.trainer, "train", "-q", *BASELINE_OPTIONS, "-o", baseline, "--files-from", train_list])
            cov, bits = evaluate(args.trainer, model, valid_list)
            bcov, bbits = evaluate(args.trainer, baseline, valid_list)
            print(f"| {index} | | {style} | {len(train)} | {size} | {cov:.2f} % | {bits:.3f} | {bcov:.2f} % | {bbits:.3f} |")


if __name__ == "__main__":
    main()
