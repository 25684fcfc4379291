"""Shared parts of the start-up benchmarks: the display, the builds, the loopback page server,
launching a program with its own data folders, the memory of its process tree, and the report.

Run by hand only; every file and folder made here lives under one temporary folder that is
removed at the end."""

import http.server
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
XVFB_MARK = "KV_STARTUP_BENCH_DISPLAY"


def ensure_display(argv):
    """Re-runs the calling script under its own Xvfb with the engine's headless settings."""
    if os.environ.get(XVFB_MARK):
        return
    env = dict(os.environ)
    env[XVFB_MARK] = "1"
    env["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1"
    env["LIBGL_ALWAYS_SOFTWARE"] = "1"
    if os.geteuid() == 0:
        env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
    for tool in ("xvfb-run", "openbox", "cc", "pkg-config"):
        if not shutil.which(tool):
            sys.exit(f"{os.path.basename(argv[0])}: {tool} is missing (scripts/setup installs it)")
    command = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", sys.executable] + argv
    sys.exit(subprocess.call(command, env=env))


def start_window_manager():
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return manager


def build_browser(skip, given=None):
    """Builds the default preset (a no-op when it is current) and returns the executable;
    a given executable is used as it is."""
    if given:
        return os.path.abspath(given)
    if not skip:
        subprocess.check_call([os.path.join(ROOT, "scripts", "build")], stdout=subprocess.DEVNULL)
    browser = os.path.join(ROOT, "build", "default", "src", "main", "korvel-browser")
    if not os.access(browser, os.X_OK):
        sys.exit(f"{browser} is missing: run scripts/build")
    return browser


def build_bare(work):
    """Compiles the bare WebKitGTK program into the work folder."""
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], text=True)
    output = os.path.join(work, "bare_webview")
    subprocess.check_call(["cc", "-O2", "-o", output, os.path.join(os.path.dirname(__file__), "bare_webview.c")]
                          + flags.split())
    return output


class PageServer:
    """Serves /p/<launch>/<n> on 127.0.0.1; each page reports its load event to /loaded/<launch>/<n>.
    Records, per launch, when each page was first asked for and when it reported its load."""

    def __init__(self):
        self.requested = {}
        self.loaded = {}
        self.condition = threading.Condition()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                now = time.monotonic()
                parts = self.path.strip("/").split("/")
                if len(parts) == 3 and parts[0] in ("p", "loaded"):
                    key = (parts[1], parts[2])
                    with server.condition:
                        table = server.requested if parts[0] == "p" else server.loaded
                        table.setdefault(key, now)
                        server.condition.notify_all()
                    body = PAGE.format(launch=parts[1], n=parts[2]).encode() if parts[0] == "p" else b""
                    self.send_response(200)
                    self.send_header("content-type", "text/html; charset=utf-8")
                    self.send_header("cache-control", "no-store")
                    self.send_header("content-length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                else:
                    self.send_error(404)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, launch, n=0):
        return f"http://127.0.0.1:{self.port}/p/{launch}/{n}"

    def wait_loaded(self, launch, n, deadline):
        with self.condition:
            while (launch, str(n)) not in self.loaded:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.condition.wait(left)
            return self.loaded[(launch, str(n))]

    def requested_at(self, launch, n):
        with self.condition:
            return self.requested.get((launch, str(n)))

    def pages_requested(self, launch):
        with self.condition:
            return sum(1 for key in self.requested if key[0] == launch)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


PAGE = """<!doctype html><meta charset="utf-8"><title>page {n}</title>
<p>Loopback page {n} of launch {launch}.</p>
<script>addEventListener('load', () => fetch('/loaded/{launch}/{n}'));</script>
"""


class Launched:
    """One program started in its own session with private home, cache, config and data folders."""

    def __init__(self, command, home):
        env = dict(os.environ)
        for name, sub in (("HOME", ""), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data")):
            env[name] = os.path.join(home, sub) if sub else home
        os.makedirs(home, exist_ok=True)
        self.log = open(os.path.join(home, "output.log"), "wb")
        self.start = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True)

    def tree(self):
        return process_tree(self.process.pid)

    def stop(self):
        pids = self.tree()
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        # The engine's helpers are reaped by their own parents; wait until none is left.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") and not zombie(p) for p in pids):
            time.sleep(0.05)
        self.log.close()

    def output(self):
        with open(self.log.name, "rb") as log:
            return log.read().decode(errors="replace")[-3000:]


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def process_tree(root):
    """The root and every descendant, from the parent ids in /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(name))
    tree, queue = [], [root]
    while queue:
        pid = queue.pop()
        tree.append(pid)
        queue.extend(children.get(pid, []))
    return tree


def tree_memory(root):
    """Memory of the process tree in KiB: {"pss", "rss", "own", "processes"}.

    PSS splits every page shared with any process of the machine, so it drops when other
    programs that map the same libraries run (other engine processes of parallel builds and
    tests) and the browser's figure moves with the machine's load. "own" counts each physical
    page the tree maps once, whoever else maps it: the tree's PSS as it would be with nothing
    else running. It needs the page frame numbers of /proc/PID/pagemap (root); else None."""
    pss = rss = count = 0
    frames = set()
    readable = True
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                fields = dict(line.split(":", 1) for line in rollup if ":" in line and not line.startswith(" "))
        except OSError:
            continue
        if "Pss" not in fields:
            continue
        pss += int(fields["Pss"].split()[0])
        rss += int(fields["Rss"].split()[0])
        count += 1
        if readable:
            readable = resident_frames(pid, frames)
    own = len(frames) * PAGE_KIB if readable and frames else None
    return {"pss": pss, "rss": rss, "own": own, "processes": count}


PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024
PRESENT = 1 << 63
FRAME_MASK = (1 << 55) - 1


def resident_frames(pid, frames):
    """Adds the frame numbers of the process's resident pages to frames; False when the
    kernel hides them (not root) or the process is gone."""
    page = os.sysconf("SC_PAGE_SIZE")
    try:
        with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
            for line in maps:
                low, high = (int(part, 16) for part in line.split()[0].split("-"))
                try:
                    pagemap.seek(low // page * 8)
                    entries = pagemap.read((high - low) // page * 8)
                except OSError:  # the kernel's own [vsyscall] page
                    continue
                for (entry,) in struct.iter_unpack("<Q", entries):
                    if entry & PRESENT:
                        frame = entry & FRAME_MASK
                        if frame == 0:
                            return False
                        frames.add(frame)
    except OSError:
        return False
    return True


def median(values):
    return statistics.median(values) if values else float("nan")


def ratio(a, b):
    return a / b if b else float("nan")


# The report: both benchmarks print a header, one line of medians per program (or session) with
# its rounds' figures below, and ratios of the medians.

def load_average():
    return " ".join(f"{value:.1f}" for value in os.getloadavg())


def print_header(script, rounds, details):
    print(f"{script}: {rounds} rounds after a warm-up, medians ({details}; load average {load_average()})")


def medians_of(results):
    """{name: {figure: median over the rounds}}; a figure a round could not read (None) is left out."""
    return {name: {key: median([r[key] for r in rounds if r[key] is not None]) for key in rounds[0]}
            for name, rounds in results.items()}


def mib(kib, width=6):
    """KiB as MiB in a field of width digits; NaN (pagemap not readable) as n/a in the same room."""
    return f"{kib / 1024:{width}.1f} MiB" if kib == kib else f"{'n/a':>{width}}    "


def print_rounds(label, rounds, key):
    """One program's figure in every round, in milliseconds."""
    values = " ".join(f"{r[key] * 1000:.0f}" for r in rounds)
    print(f"           {label}: {values} ms")


def print_ratios(title, some, base, figures):
    """figures: (label, key) pairs, each printed as the ratio of some's median to base's."""
    parts = "  ".join(f"{label} {ratio(some[key], base[key]):.2f}" for label, key in figures)
    print(f"  ratio {title}: {parts}")


def temporary_folder():
    return tempfile.mkdtemp(prefix="kv-startup-bench-")
