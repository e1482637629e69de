#!/usr/bin/python3
"""Prints one line per performance figure with its target and pass/fail, from the results that
scripts/bench left in a folder (Google Benchmark JSON files and the yardsticks' text)."""
import glob
import json
import os
import re
import sys

folder = sys.argv[1]
times = {}  # benchmark name -> real time in ms (per iteration)
for path in glob.glob(os.path.join(folder, "*.json")):
    with open(path) as f:
        data = json.load(f)
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        times[b["name"].split("/")[0]] = b["real_time"] * unit


def read(name):
    p = os.path.join(folder, name)
    return open(p).read() if os.path.exists(p) else ""


rows = []


def figure(label, value, target, ok, unit="ms"):
    if value is None:
        rows.append(f"{label}: not measured (target {target}) — MISSING")
    else:
        rows.append(f"{label}: {value:.2f} {unit} (target {target}) — {'PASS' if ok else 'FAIL'}")


window = read("window.txt")
m = re.search(r"start ratio ([\d.]+), RSS \+(-?[\d.]+) MB", window)
figure("start to a mapped window vs bare Qt", float(m.group(1)) if m else None, "≤ 1.5×",
       m and float(m.group(1)) <= 1.5, "×")
figure("RSS 3 s after the window maps, above bare Qt", float(m.group(2)) if m else None,
       "≤ +40 MB", m and float(m.group(2)) <= 40, "MB")

t = times.get("BM_FormatMoney100k")
figure("format 100,000 amounts", t, "≤ 100 ms", t is not None and t <= 100)

t = times.get("BM_DocumentEditor500Lines")
figure("build and lay out the document editor with 500 lines", t, "≤ 150 ms",
       t is not None and t <= 150)

a, b = times.get("BM_ProductsModel10k"), times.get("BM_ProductsJsonParse10k")
ratio = a / b if a is not None and b else None
figure("products model load+sort+filter 10,000 vs QJsonDocument parse", ratio, "≤ 2×",
       ratio is not None and ratio <= 2, "×")

t = times.get("BM_ImportReadValidate5000")
m = re.search(r"median (\d+) ms", read("openpyxl.txt"))
speedup = (float(m.group(1)) / t) if (m and t) else None
figure("read+validate 5,000-row workbook, times faster than openpyxl", speedup, "≥ 10×",
       speedup is not None and speedup >= 10, "×")

t = times.get("BM_QueueUpsertOne")
figure("offline queue of 500: upsert one", t, "≤ 5 ms", t is not None and t <= 5)
t = times.get("BM_QueueReadAll")
figure("offline queue of 500: read all", t, "≤ 20 ms", t is not None and t <= 20)

print("\n".join(rows))
