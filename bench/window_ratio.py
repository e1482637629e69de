#!/usr/bin/python3
"""Start-up and memory of a program against the bare Qt windows, side by side under one Xvfb.

    window_ratio.py RUNS TITLE-REGEX PROGRAM [ARGS...]

Each run starts the program and waits for the X server to report the mapping of a top-level
window whose title matches (the time from exec to a mapped window; the events are read from
one connection, so no polling adds its own delay), then for the first drawing on the screen
after that mapping (the Damage extension on the root window: the first painted frame), waits
3 s, reads the process's resident memory, then ends it. The bare window (bare_window, beside
the benchmarks) and the bare window with one line of text in the app's font (bare_text_window)
run as many times, in turn with the program so that a change of load hits them alike. Prints
the medians of each, the ratio of the start times to a mapped window and the difference of the
memory against the bare window, and the ratio of the times to the first painted frame against
the window with text."""
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import time

SETTLE_S = 3.0
TIMEOUT_S = 60.0


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        sys.exit("window_ratio: Xvfb did not start")
    return xvfb, ":" + number


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


MAP_NOTIFY, PROPERTY_NOTIFY = 19, 28
DAMAGE_REPORT_RAW_RECTANGLES = 0
SUBSTRUCTURE_NOTIFY_MASK, PROPERTY_CHANGE_MASK = 1 << 19, 1 << 22


class WindowWatch:
    """Top-level windows mapped on a display, as the X server reports them (libX11)."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(ctypes.c_char_p)]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit(f"window_ratio: cannot open display {display}")
        root = self.x.XDefaultRootWindow(self.display)
        self.x.XSelectInput(self.display, root, SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XFlush(self.display)
        self.fd = self.x.XConnectionNumber(self.display)
        self.event = (ctypes.c_long * 24)()
        # Every drawing on the screen, the windows' included, as a damage of the root window.
        self.damage_event = None
        damage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        damage.XDamageCreate.restype = ctypes.c_ulong
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if damage.XDamageQueryExtension(self.display, ctypes.byref(event_base),
                                        ctypes.byref(error_base)):
            damage.XDamageCreate(self.display, root, DAMAGE_REPORT_RAW_RECTANGLES)
            self.x.XFlush(self.display)
            self.damage_event = event_base.value

    def name(self, window):
        text = ctypes.c_char_p()
        if not self.x.XFetchName(self.display, window, ctypes.byref(text)) or not text.value:
            return ""
        return text.value.decode("latin-1")

    def drain(self):
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, self.event)

    def wait_for(self, title, process, timeout_s):
        """The time (time.monotonic()) a window whose name matches is mapped, and the time of the
        first drawing on the screen after it (None without the Damage extension)."""
        pattern = re.compile(title)
        deadline = time.monotonic() + timeout_s
        mapped = None
        while time.monotonic() < deadline:
            if not self.x.XPending(self.display):
                if process.poll() is not None:
                    raise RuntimeError(f"{process.args[0]} ended before it showed a window")
                select.select([self.fd], [], [], 0.05)
                continue
            self.x.XNextEvent(self.display, self.event)
            kind = self.event[0] & 0xFFFFFFFF
            if mapped is not None:
                if kind == self.damage_event:
                    return mapped, time.monotonic()
                continue
            if kind not in (MAP_NOTIFY, PROPERTY_NOTIFY):
                continue
            window = ctypes.c_ulong(self.event[5] if kind == MAP_NOTIFY else self.event[4]).value
            if pattern.search(self.name(window)):
                mapped = time.monotonic()
                if self.damage_event is None:
                    return mapped, None
                continue
            if kind == MAP_NOTIFY:  # the title may follow the mapping
                self.x.XSelectInput(self.display, window, PROPERTY_CHANGE_MASK)
                self.x.XFlush(self.display)
        raise RuntimeError(f"{process.args[0]} showed no window in {timeout_s:.0f} s")

    def close(self):
        self.x.XCloseDisplay(self.display)


def one_run(command, title, env, watch):
    """Milliseconds to the mapped window, to the first painted frame, and the RSS in MB."""
    watch.drain()
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        mapped, painted = watch.wait_for(title, process, TIMEOUT_S)
        time.sleep(SETTLE_S)
        return ((mapped - started) * 1000.0,
                (painted - started) * 1000.0 if painted is not None else float("nan"),
                rss_mb(process.pid))
    finally:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    runs, title, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    def beside(name):
        path = os.path.join(os.path.dirname(os.path.abspath(command[0])), "bench", name)
        return path if os.access(path, os.X_OK) else shutil.which(name) or path

    bare, bare_text = beside("bare_window"), beside("bare_text_window")
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    tested, yardstick, text_yardstick = [], [], []
    watch = WindowWatch(display)
    try:
        for _ in range(runs):
            tested.append(one_run(command, title, env, watch))
            yardstick.append(one_run([bare], "^Bare Qt$", env, watch))
            text_yardstick.append(one_run([bare_text], "^Bare Qt text$", env, watch))
    finally:
        watch.close()
        xvfb.terminate()
        xvfb.wait()
    t_ms = statistics.median(r[0] for r in tested)
    b_ms = statistics.median(r[0] for r in yardstick)
    t_mb = statistics.median(r[2] for r in tested)
    b_mb = statistics.median(r[2] for r in yardstick)
    t_frame = statistics.median(r[1] for r in tested)
    x_frame = statistics.median(r[1] for r in text_yardstick)
    print(f"tested:  {t_ms:.0f} ms to window, RSS {t_mb:.1f} MB "
          f"(runs: {', '.join(f'{r[0]:.0f}' for r in tested)} ms)")
    print(f"bare-qt: {b_ms:.0f} ms to window, RSS {b_mb:.1f} MB "
          f"(runs: {', '.join(f'{r[0]:.0f}' for r in yardstick)} ms)")
    print(f"tested:  {t_frame:.0f} ms to first frame "
          f"(runs: {', '.join(f'{r[1]:.0f}' for r in tested)} ms)")
    print(f"bare-qt-text: {x_frame:.0f} ms to first frame "
          f"(runs: {', '.join(f'{r[1]:.0f}' for r in text_yardstick)} ms)")
    print(f"start ratio {t_ms / b_ms:.2f}, RSS {t_mb - b_mb:+.1f} MB")
    print(f"first frame ratio {t_frame / x_frame:.2f}")


if __name__ == "__main__":
    main()
