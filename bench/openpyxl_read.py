#!/usr/bin/python3
"""The workbook-reading yardstick: openpyxl reads every cell of the first sheet of a workbook.

    openpyxl_read.py WORKBOOK RUNS

Each run opens the file (read-only, cached values), walks every row of the first sheet and
counts the cells that hold a value. Prints the median time of the runs."""
import statistics
import sys
import time

import openpyxl


def read_once(path):
    book = openpyxl.load_workbook(path, read_only=True, data_only=True)
    try:
        sheet = book.worksheets[0]
        filled = 0
        for row in sheet.iter_rows(values_only=True):
            filled += sum(1 for value in row if value is not None)
        return filled
    finally:
        book.close()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, runs = sys.argv[1], int(sys.argv[2])
    times, filled = [], 0
    for _ in range(runs):
        started = time.perf_counter()
        filled = read_once(path)
        times.append((time.perf_counter() - started) * 1000.0)
    if filled == 0:
        sys.exit("openpyxl_read: the workbook holds no values")
    print(f"openpyxl: {filled} cells, median {statistics.median(times):.0f} ms over {runs} runs "
          f"(runs: {', '.join(f'{t:.0f}' for t in times)} ms)")


if __name__ == "__main__":
    main()
