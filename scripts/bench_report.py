#!/usr/bin/python3
"""Prints one line per performance figure with its measure, target and pass/fail, from the
results that scripts/bench left in a folder (Google Benchmark JSON files with repetition
aggregates, and the yardsticks' text), then every benchmark's median for reference."""
import glob
import json
import os
import re
import statistics
import sys

folder = sys.argv[1]
UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# Yardsticks a binary runs again beside the figures it compares with them, so that a ratio
# compares two benchmarks of one binary and run; their own lines read them from their home binary.
BESIDE = {
    "bench_purchases": {"BM_SaleEditorOpen200Lines", "BM_InvoicePdf100Lines",
                        "BM_InvoicePng100Lines"},
}

# binary -> benchmark name -> what its results say: "median" (real time per iteration, in ms),
# "cpu" (median CPU time of the calling thread, in ms), "cv" (coefficient of variation over the
# repetitions, in %), "reps" (repetitions behind the median), "counters" (its user counters, from
# the median or the single run), "error" (the error it reported), "stamped" (each repetition's
# time per iteration and when it ended, for a benchmark that stamps its repetitions).
results = {}
for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
    with open(path) as f:
        try:
            data = json.load(f)
        except json.JSONDecodeError:
            continue  # a benchmark that ran nothing (a filter matched none of its cases)
    binary = os.path.splitext(os.path.basename(path))[0]
    mine = results.setdefault(binary, {})
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"]).split("/")[0]
        entry = mine.setdefault(name, {})
        if b.get("error_occurred"):
            entry["error"] = b.get("error_message", "error")
            continue
        ms = b.get("real_time", 0) * UNIT[b.get("time_unit", "ns")]
        cpu_ms = b.get("cpu_time", 0) * UNIT[b.get("time_unit", "ns")]
        kind = b.get("aggregate_name")
        extra = {k: v for k, v in b.items() if k.endswith("_mb")}
        if kind == "median":
            entry.update(median=ms, cpu=cpu_ms, reps=b.get("repetitions", 1), counters=extra)
        elif kind == "cv":
            entry["cv"] = b.get("real_time", 0) * 100
        elif b.get("run_type", "iteration") == "iteration":
            if "ended_at_s" in b:
                entry.setdefault("stamped", []).append((ms, b["ended_at_s"]))
            if "median" not in entry:
                entry.update(median=ms, cpu=cpu_ms, reps=1, counters=extra)  # without repetitions

# The figures by name alone, each from its home binary (a yardstick run beside others only when
# its home binary did not run it).
home = {}  # benchmark name -> the binary its figures come from
for beside in (False, True):
    for binary, mine in results.items():
        for name in mine:
            if name not in home and (name in BESIDE.get(binary, ())) == beside:
                home[name] = binary


def view(key):
    return {n: results[b][n][key] for n, b in home.items() if key in results[b][n]}


medians, cpu, spread, reps = view("median"), view("cpu"), view("cv"), view("reps")
errors, counters = view("error"), view("counters")


def read(name):
    p = os.path.join(folder, name)
    return open(p).read() if os.path.exists(p) else ""


rows = []
# Benchmarks read by median_of() since the last figure that reported an error in a repetition:
# that figure fails, whatever its median says.
failed_since_figure = []


def figure(label, value, target, ok, unit, how):
    if failed_since_figure:
        ok = False
        failed_since_figure.clear()
    if value is None:
        rows.append(f"{label}: not measured (target {target}) — MISSING")
    else:
        rows.append(f"{label}: {value:.2f} {unit} (target {target}) — "
                    f"{'PASS' if ok else 'FAIL'} [{how}]")


def median_of(name):
    if name in errors:
        rows.append(f"  {name} failed: {errors[name]}")
        failed_since_figure.append(name)
    return medians.get(name)


def how(*names, binary=None):
    def stat(name, key):
        return results[binary].get(name, {}).get(key) if binary else \
            {"reps": reps, "cv": spread}[key].get(name)
    n = min((stat(x, "reps") or 0 for x in names), default=0)
    if n <= 1:
        return "single run"
    cvs = [f"{stat(x, 'cv'):.0f}%" for x in names if stat(x, "cv") is not None]
    return f"median of {n} repetitions" + (f", spread {'/'.join(cvs)}" if cvs else "")


def paired_ratio(figure_runs, yardstick_runs):
    """The median of the ratios of each repetition, of either side, to the other side's
    repetition that ended nearest in time to it: the host's speed drifts within a program's run,
    and its repetitions run in a random order."""
    def nearest(runs, at):
        return min(runs, key=lambda run: abs(run[1] - at))[0]
    ratios = [value / nearest(yardstick_runs, at) for value, at in figure_runs]
    ratios += [nearest(figure_runs, at) / value for value, at in yardstick_runs]
    return statistics.median(ratios)


def ratio_line(label, name, yardstick, target, limit, spread_limit=None):
    """spread_limit (in %): the line also fails when either side's repetitions spread by more
    than that, since a ratio of noisy medians passes or fails by chance."""
    # The yardstick of the same binary and run as the figure when that binary ran it.
    binary = home.get(name)
    same = binary is not None and "median" in results[binary].get(yardstick, {})
    r = None
    if same:
        a, y = median_of(name), results[binary][yardstick]["median"]
        detail = how(name, yardstick, binary=binary)
        runs = [results[binary][n].get("stamped", []) for n in (name, yardstick)]
        if a is not None and y and all(len(side) >= 3 and all(v > 0 for v, _ in side)
                                       for side in runs):
            r = paired_ratio(*runs)
            detail += ", each against the other side's repetition nearest in time"
    else:
        a, y = median_of(name), median_of(yardstick)
        detail = how(name, yardstick)
        if a is not None and y and home.get(yardstick) != binary:
            detail += f", yardstick from {home.get(yardstick)}"
    if r is None:
        r = a / y if a is not None and y else None
    ok = r is not None and r <= limit
    if spread_limit is not None:
        cvs = [results[binary].get(n, {}).get("cv") if same else spread.get(n)
               for n in (name, yardstick)]
        if any(cv is None or cv >= spread_limit for cv in cvs):
            ok = False
            detail += f", a spread of {spread_limit:.0f}% or more"
        target += f", spread < {spread_limit:.0f}%"
    figure(label, r, target, ok, "×",
           detail + (f", medians {a:.1f} vs {y:.1f} ms" if r is not None else ""))


runs = read("window-runs.txt").strip() or read("repetitions.txt").strip() or "?"
window = read("window.txt")
m = re.search(r"start ratio ([\d.]+), RSS ([+-][\d.]+) MB", window)
t = re.search(r"tested:\s+(\d+) ms to window", window)
b = re.search(r"bare-qt:\s+(\d+) ms to window", window)
detail = f"median of {runs} runs each" + (f", {t.group(1)} vs {b.group(1)} ms" if t and b else "")
f = re.search(r"first frame ratio ([\d.]+)", window)
ft = re.search(r"tested:\s+(\d+) ms to first frame", window)
fb = re.search(r"bare-qt-text:\s+(\d+) ms to first frame", window)
figure("mirvanto --server start to its first painted frame with text, vs bare Qt painting a "
       "line in the app's font", float(f.group(1)) if f else None, "≤ 1.15×", f and float(f.group(1)) <= 1.15,
       "×", f"median of {runs} runs each" + (f", {ft.group(1)} vs {fb.group(1)} ms" if ft and fb
                                             else ""))
figure("mirvanto --server start to a mapped window, vs bare Qt (for information)",
       float(m.group(1)) if m else None, "≤ 1.5×", m and float(m.group(1)) <= 1.5, "×", detail)
figure("RSS 3 s after the window maps, above bare Qt", float(m.group(2)) if m else None,
       "≤ +40 MB", m and float(m.group(2)) <= 40, "MB", f"median of {runs} runs each")

v = median_of("BM_FormatMoney100k")
figure("format 100,000 amounts through the money display", v, "≤ 100 ms",
       v is not None and v <= 100, "ms", how("BM_FormatMoney100k"))

v = median_of("BM_DocumentEditor500Lines")
figure("build and lay out the document editor with 500 lines", v, "≤ 150 ms",
       v is not None and v <= 150, "ms", how("BM_DocumentEditor500Lines"))
w = medians.get("BM_PlainTable500Rows")
if v is not None and w:
    rows.append(f"  the same against a plain QTableWidget of the 500 lines in this run: "
                f"{v / w:.2f}× ({v:.1f} vs {w:.1f} ms)")

v = median_of("BM_SaleEditorOpen200Lines")
figure("open a 200-line invoice in the sale editor to its first painted frame", v, "≤ 200 ms",
       v is not None and v <= 200, "ms", how("BM_SaleEditorOpen200Lines"))

ratio_line("products: the list reply of 10,000 to a sorted, filtered model, vs QJsonDocument parse",
           "BM_ProductsReplyToModel10k", "BM_ProductsJsonParse10k", "≤ 2×", 2)
ratio_line("products model alone: load+sort+filter 10,000 parsed records, vs QJsonDocument parse",
           "BM_ProductsModel10k", "BM_ProductsJsonParse10k", "≤ 2×", 2)
ratio_line("sales list: 5,000 invoices loaded, filtered and sorted in the model, vs parsing them",
           "BM_LoadFilterSortModel", "BM_ParseReply", "≤ 2×", 2)

v = median_of("BM_ImportReadValidate5000")
m = re.search(r"median (\d+) ms over (\d+) runs", read("openpyxl.txt"))
speedup = float(m.group(1)) / v if m and v else None
figure("read+validate 5,000-row workbook, times faster than openpyxl", speedup, "≥ 10×",
       speedup is not None and speedup >= 10, "×",
       how("BM_ImportReadValidate5000") +
       (f"; openpyxl median of {m.group(2)} runs, {v:.1f} vs {m.group(1)} ms" if speedup else ""))

v = median_of("BM_QueueUpsertOne")
figure("offline queue of 500: upsert one, written to disk", v, "≤ 5 ms",
       v is not None and v <= 5, "ms", how("BM_QueueUpsertOne"))
w = medians.get("BM_QueueDiskWriteYardstick")
if v is not None and w:
    rows.append(f"  the same against one plain atomic file write of the record in this run: "
                f"{v / w:.2f}× ({v:.2f} vs {w:.2f} ms)")
w = medians.get("BM_QueueAppendYardstick")
if v is not None and w:
    rows.append(f"  the same against one plain append of the record, flushed, in this run: "
                f"{v / w:.2f}× ({v:.2f} vs {w:.2f} ms)")
v = median_of("BM_QueueReadAll")
figure("offline queue of 500: read all, first read after a start", v, "≤ 20 ms",
       v is not None and v <= 20, "ms", how("BM_QueueReadAll"))
w = medians.get("BM_QueueReadAllYardstick")
if v is not None and w:
    rows.append(f"  the same against plain Qt reading and parsing the records kept one file each "
                f"in this run: {v / w:.2f}× ({v:.2f} vs {w:.2f} ms)")
w = medians.get("BM_QueueReadOneFileYardstick")
if v is not None and w:
    rows.append(f"  the same against plain Qt reading the records from one file and parsing them "
                f"on one thread in this run: {v / w:.2f}× ({v:.2f} vs {w:.2f} ms)")
for name, label in (("BM_QueueUpsertOneInMemory", "upsert one, without the preferences flush"),
                    ("BM_QueueReadAllWarm", "read all, later reads (from memory)")):
    if name in medians:
        rows.append(f"  offline queue of 500: {label}: {medians[name]:.3f} ms")

v = median_of("BM_DemoBackendWriteCommitted")
figure("demo backend: one write answered over HTTP, committed to its database", v, "≤ 2 ms",
       v is not None and v <= 2, "ms", how("BM_DemoBackendWriteCommitted"))
if "BM_DemoBackendWriteInMemory" in medians:
    rows.append(f"  demo backend: the same write with its tables in memory: "
                f"{medians['BM_DemoBackendWriteInMemory']:.3f} ms")

v = median_of("BM_InvoicePdf100Lines")
figure("100-line invoice to PDF", v, "≤ 150 ms", v is not None and v <= 150, "ms",
       how("BM_InvoicePdf100Lines"))
v = median_of("BM_InvoicePng100Lines")
figure("100-line invoice to PNG of its first page (144 dpi)", v, "≤ 300 ms",
       v is not None and v <= 300, "ms", how("BM_InvoicePng100Lines"))
v = median_of("BM_Receipt30Lines")
figure("30-line invoice to a receipt ready to print (80 mm roll, PDF)", v, "≤ 30 ms",
       v is not None and v <= 30, "ms", how("BM_Receipt30Lines"))

v = median_of("BM_PickerSearchWord10k")
figure("picker: search 10,000 cached products for a typed word (one keystroke)", v, "≤ 5 ms",
       v is not None and v <= 5, "ms", how("BM_PickerSearchWord10k"))
v = median_of("BM_PickerSearchBarcode10k")
figure("picker: search 10,000 cached products for a barcode (one keystroke)", v, "≤ 5 ms",
       v is not None and v <= 5, "ms", how("BM_PickerSearchBarcode10k"))
v = median_of("BM_PickerOpenWarm10k")
figure("picker: open on a warm cache of 10,000 products to the first painted table", v,
       "≤ 150 ms", v is not None and v <= 150, "ms", how("BM_PickerOpenWarm10k"))

ratio_line("a scanned barcode to a saved line, vs the same three requests made bare through the "
           "HTTP client", "BM_SaleEditorScanToSavedLine", "BM_ScanRequestsBare", "≤ 1.3×", 1.3)

ratio_line("stock count: 5,000 lines from the reply to the sorted, searchable items table, vs "
           "QJsonDocument parse", "BM_CountItemsReplyToModel5000", "BM_CountItemsParse5000",
           "≤ 2×", 2)
v = median_of("BM_CountItemsSearchKeystroke")
figure("stock count: one search keystroke over 5,000 lines", v, "≤ 5 ms",
       v is not None and v <= 5, "ms", how("BM_CountItemsSearchKeystroke"))
ratio_line("stock balances: the first rows of 5,000 on screen, vs every page of them in",
           "BM_StockBalancesFirstRows5000", "BM_StockBalancesAllRows5000", "≤ 0.2×", 0.2)
ratio_line("purchase list: a reply of 500 to the table's model, vs QJsonDocument parse",
           "BM_PurchaseListReplyToModel500", "BM_PurchaseListParse500", "≤ 2×", 2)
ratio_line("expenses list: a reply of 5,000 to the table's model, vs QJsonDocument parse",
           "BM_ExpensesListReplyToModel5000", "BM_ExpensesListParse5000", "≤ 2×", 2)
ratio_line("purchase editor: 200 lines to the first painted frame, vs the sale editor's 200",
           "BM_PurchaseEditorOpen200Lines", "BM_SaleEditorOpen200Lines", "≤ 1.2×", 1.2)
ratio_line("purchase invoice of 100 lines to PDF, vs the sales invoice's",
           "BM_PurchaseInvoicePdf100Lines", "BM_InvoicePdf100Lines", "≤ 1.5×", 1.5)
ratio_line("purchase invoice of 100 lines to PNG, vs the sales invoice's",
           "BM_PurchaseInvoicePng100Lines", "BM_InvoicePng100Lines", "≤ 1.5×", 1.5)
ratio_line("a report of 5,000 rows from the reply to its painted tables, vs QJsonDocument parse",
           "BM_ReportReplyToTables5000", "BM_ReportParse5000", "≤ 1.5×", 1.5, spread_limit=20)
ratio_line("the owner's dashboard on the demo backend's month to its painted frame, vs the admin "
           "home's open", "BM_OwnerDashboardOpen", "BM_AdminHomeOpen", "≤ 1.5×", 1.5,
           spread_limit=20)
ratio_line("the wallet open with its pollers: client CPU per second, vs the admin home idle",
           "BM_WalletIdleCpu", "BM_AdminHomeIdleCpu", "≤ 2×", 2)
ratio_line("employee list: a reply of 30,000 to the first painted cards, vs QJsonDocument parse",
           "BM_EmployeesListFirstPaint30000", "BM_EmployeesListParse30000", "≤ 2×", 2)
v = median_of("BM_EmployeesModuleLoad30000")
figure("no stall: longest GUI-thread gap while the employees module loads 30,000 employees on "
       "every tab", v, "≤ 50 ms", v is not None and v <= 50, "ms",
       how("BM_EmployeesModuleLoad30000"))
memory = counters.get("BM_EmployeesModuleLoad30000", {})
growth, reply = memory.get("rss_growth_mb"), memory.get("reply_mb")
v = growth / reply if growth is not None and reply else None
processes = reps.get("BM_EmployeesModuleLoad30000", 1)
figure("RSS the employees module adds at its peak with 30,000 employees, vs their list's reply",
       v, "≤ 3×", v is not None and v <= 3, "×",
       ("one fresh process" if processes <= 1 else f"median of {processes} fresh processes") +
       (f", +{growth:.0f} MB for a reply of {reply:.0f} MB" if v is not None else ""))
ratio_line("expenses CSV export of 10,000 rows, vs a hand loop writing the same rows' cells raw",
           "BM_ExpensesCsvExport10000", "BM_ExpensesCsvRawWrite10000", "≤ 2×", 2)
ratio_line("count upload preview of a 50,000-row workbook, vs the bare XlsxReader read",
           "BM_CountUploadPreview50k", "BM_CountWorkbookBareRead50k", "≤ 1.2×", 1.2)
for name, label in (
        ("BM_StallProductsImport5000",
         "products import of 5,000 rows (read, check, upload) and its template saved"),
        ("BM_StallCountUpload50k", "count upload preview of a 50,000-row workbook"),
        ("BM_StallDailyCashExports1000", "daily cash counts of 1,000 days to XLSX and PDF"),
        ("BM_StallInvoicePdfPng100Lines", "sales invoice of 100 lines to PDF and PNG"),
        ("BM_StallReceiptPrint30Lines",
         "printing of a 30-line invoice's receipt (through CUPS to a PDF queue)"),
        ("BM_StallPurchaseInvoicePdfPng100Lines",
         "purchase invoice of 100 lines shared as PDF and PNG"),
        ("BM_StallClosingReport", "closing report of a period (read, opened, its workbook saved)")):
    v = median_of(name)
    figure(f"no stall: longest GUI-thread gap while the {label} runs", v, "≤ 50 ms",
           v is not None and v <= 50, "ms", how(name))

memory = counters.get("BM_RssEditorAndPickerOverLogin", {})
v = memory.get("rss_delta_mb")
figure("RSS after the sale editor (200 lines) and the picker (10,000) opened, vs the login screen",
       v, "≤ +80 MB", v is not None and v <= 80, "MB",
       "one fresh process" + (f", {memory['opened_mb']:.0f} vs {memory['login_mb']:.0f} MB"
                              if v is not None else ""))

memory = counters.get("BM_RssOwnerEveryModuleOverBareWindow", {})
v = memory.get("rss_delta_mb")
figure("RSS after the owner opened every module once on the demo backend, vs the bare window",
       v, "≤ +120 MB", v is not None and v <= 120, "MB",
       "one fresh process" + (f", {memory['opened_mb']:.0f} vs {memory['bare_mb']:.0f} MB"
                              if v is not None else ""))
if "BM_RssOwnerEveryModuleOverBareWindow" in errors:
    rows.append(f"  failed: {errors['BM_RssOwnerEveryModuleOverBareWindow']}")

one_file = read("one-file-change.txt").strip().split(maxsplit=2)
one_file_ok = len(one_file) == 3 and one_file[2] == "passed"
figure(f"a one-file change in a module rebuilt with the app and the module's tests "
       f"({one_file[0] if one_file else '?'} jobs)",
       float(one_file[1]) if len(one_file) > 1 and one_file[1] != "-" else None,
       "≤ 30 s", one_file_ok and float(one_file[1]) <= 30, "s",
       "single run, compiler cache off" + ("" if one_file_ok or not one_file else
                                            f", {one_file[2] if len(one_file) > 2 else 'failed'}"))
if one_file and not one_file_ok:
    rows.append(f"  failed: {one_file[2] if len(one_file) > 2 else 'no figure'}")
ci_run = read("ci-run.txt").split()
slowest = ", ".join(f"{name} {secs} s" for secs, name in
                    (line.split() for line in read("ci-slowest.txt").splitlines() if line.strip()))
figure("a clean clone's .ci/run on 2 cores, compiler cache off",
       float(ci_run[1]) / 60 if ci_run else None, "≤ 20 min",
       bool(ci_run) and ci_run[0] == "passed" and float(ci_run[1]) <= 1200, "min",
       (f"single run, {ci_run[0]}, load {' '.join(ci_run[2:])} at its end" +
        (f"; slowest tests: {slowest}" if slowest else "")) if ci_run else "")
if ci_run and ci_run[0] != "passed":
    rows.append("  failed: .ci/run (its log is ci-run.log of MIRVANTO_BENCH_KEEP)")

build_lines = ("a one-file change", "a clean clone's")
if os.environ.get("MIRVANTO_BENCH_BUILD_ONLY") == "1":
    # The build lines alone were run: the others are not shown as missing.
    rows = rows[next((i for i, r in enumerate(rows) if r.startswith(build_lines)), len(rows)):]
print("\n".join(rows))
latency = read("cpu-latency.txt").strip()
if latency:
    print(f"\nCPU wake-up latency: {latency}")
print("\nevery benchmark (median ms per iteration: wall clock, CPU of the main thread; spread of"
      " the wall clock over the repetitions):")
for name in sorted(medians):
    cv = f"  cv {spread[name]:.1f}%" if name in spread else ""
    print(f"  {name:<40} {medians[name]:10.3f} {cpu.get(name, 0):10.3f}{cv}")
for binary, mine in sorted(results.items()):
    for name, entry in sorted(mine.items()):
        if home.get(name) != binary and "median" in entry:
            cv = f"  cv {entry['cv']:.1f}%" if "cv" in entry else ""
            print(f"  {name + ' (' + binary + ')':<40} {entry['median']:10.3f} "
                  f"{entry.get('cpu', 0):10.3f}{cv}")
# A benchmark with a failed repetition is named even when its other repetitions gave a median.
for name in sorted(errors):
    print(f"  {name:<40} failed: {errors[name]}")

# A line that was not measured or a benchmark that failed fails the run, when every line was
# asked for (no filter); the build lines only when they were asked for too.
if os.environ.get("MIRVANTO_BENCH_FILTER", ".") == "." or \
        os.environ.get("MIRVANTO_BENCH_BUILD_ONLY") == "1":
    asked = [r for r in rows if os.environ.get("MIRVANTO_BENCH_BUILD", "1") != "0"
             or not r.startswith(build_lines)]
    broken = [r for r in asked if r.endswith("MISSING") or r.lstrip().startswith("failed")
              or " failed: " in r or " — FAIL " in r]
    if broken or errors:
        print(f"\nbench: {len(broken) + len(set(errors) - set(medians))} lines failed or were "
              "not measured", file=sys.stderr)
        sys.exit(1)
