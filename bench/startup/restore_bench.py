#!/usr/bin/env python3
"""Launch to a responsive interface with a 50-tab session, beside a one-tab session.

Each launch gets a fresh profile whose session lists loopback pages (the last one active).
"Painted" is the first moment the window's toolbar strip shows the interface (more than a few
colours: tab titles, icons and the address field, where a blank view is one flat colour).
"Responsive" is the moment the interface page answers a key chord: then the script clicks the
address field and presses F11 until the window manager reports the window in full screen. Also
reported: when the active tab reported its load event, how many pages were asked for, and the
memory of the process tree. Builds what it needs and runs itself under Xvfb with openbox:
    bench/startup/restore_bench.py [--rounds N] [--tabs N] [--no-build] [--browser PATH] [--compare PATH]...
--compare adds another build of the browser (an older one, say) to the same rounds, each build
taking each place in turn, so that before and after are measured in one run.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup_common as common  # noqa: E402

TIMEOUT = 60
PRODUCT = "Korvel Browser"
BAR_CLICK = ("640", "64")  # the address field in the toolbar


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10)


def find_window(pid):
    found = xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", PRODUCT)
    ids = found.stdout.split()
    return ids[0] if ids else None


PAINTED_COLOURS = 16  # a blank strip has one or two


def strip_colours(window):
    """Distinct colours in the window's top 88 rows (the toolbar), or 0 when it cannot be read."""
    shot = subprocess.run(["import", "-window", window, "-crop", "1280x88+0+0", "-format", "%k", "info:"],
                          capture_output=True, text=True, timeout=10)
    try:
        return int(shot.stdout.strip().split()[0])
    except (ValueError, IndexError):
        return 0


def wait_painted(run, deadline):
    """Seconds from launch until the toolbar strip shows the interface, and the window."""
    window = None
    while time.monotonic() < deadline:
        if run.process.poll() is not None:
            return None, None
        window = window or find_window(run.process.pid)
        if window and strip_colours(window) > PAINTED_COLOURS:
            return time.monotonic() - run.start, window
        time.sleep(0.02)
    return None, window


def fullscreen(window):
    return "_NET_WM_STATE_FULLSCREEN" in subprocess.run(
        ["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True, timeout=10).stdout


def wait_responsive(run, deadline):
    """Seconds from launch until F11, pressed in the interface page, puts the window in full screen.
    A press the page cannot answer yet is lost, so it is repeated after a short wait."""
    window = None
    while time.monotonic() < deadline:
        if run.process.poll() is not None:
            return None
        window = window or find_window(run.process.pid)
        if not window:
            time.sleep(0.02)
            continue
        xdotool("windowactivate", window)
        xdotool("mousemove", "--window", window, *BAR_CLICK, "click", "1")
        xdotool("key", "--clearmodifiers", "F11")
        answer_by = time.monotonic() + 0.3
        while time.monotonic() < answer_by:
            if fullscreen(window):
                return time.monotonic() - run.start
            time.sleep(0.02)
    return None


def write_profile(folder, server, launch, tabs):
    os.makedirs(folder)
    with open(os.path.join(folder, "settings.json"), "w") as settings:
        json.dump({"onboarded": True, "restore_session": True}, settings)
    with open(os.path.join(folder, "session.json"), "w") as session:
        json.dump({"tabs": [server.url(launch, n) for n in range(tabs)], "active": tabs - 1}, session)


def launch_once(browser, server, work, launch, tabs, settle):
    home = os.path.join(work, launch)
    profile = os.path.join(home, "profile")
    os.makedirs(home)
    write_profile(profile, server, launch, tabs)
    run = common.Launched([browser, "--profile", profile], home)
    try:
        deadline = run.start + TIMEOUT
        painted, _ = wait_painted(run, deadline)
        if painted is None:
            sys.exit(f"restore_bench: the interface was not painted in {TIMEOUT} s:\n{run.output()}")
        responsive = wait_responsive(run, deadline)
        if responsive is None:
            sys.exit(f"restore_bench: the interface did not answer in {TIMEOUT} s:\n{run.output()}")
        loaded = server.wait_loaded(launch, tabs - 1, deadline)
        if loaded is None:
            sys.exit(f"restore_bench: the active tab did not load in {TIMEOUT} s:\n{run.output()}")
        time.sleep(settle)
        memory = common.tree_memory(run.process.pid)
        requested = server.pages_requested(launch)
    finally:
        run.stop()
        shutil.rmtree(home, ignore_errors=True)
    return {"painted": painted, "responsive": responsive, "active_load": loaded - run.start, "pages": requested, **memory}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--tabs", type=int, default=50)
    parser.add_argument("--settle", type=float, default=3.0, help="seconds before the memory is read")
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--browser", help="an already built korvel-browser to measure instead")
    parser.add_argument("--compare", action="append", default=[],
                        help="another korvel-browser measured in the same rounds (may be repeated)")
    args = parser.parse_args()
    common.ensure_display([os.path.abspath(__file__)] + sys.argv[1:])
    for tool in ("xdotool", "xprop", "import"):
        if not shutil.which(tool):
            sys.exit(f"restore_bench: {tool} is missing (scripts/setup installs it)")

    work = common.temporary_folder()
    manager = None
    server = None
    try:
        builds = {"": common.build_browser(args.no_build, args.browser)}
        for number, path in enumerate(args.compare, 1):
            builds["compared " if len(args.compare) == 1 else f"compared{number} "] = os.path.abspath(path)
        manager = common.start_window_manager()
        server = common.PageServer()
        sessions = {f"{args.tabs} tabs": args.tabs, "1 tab": 1}
        launches = [(build, session) for build in builds for session in sessions]
        results = {build + session: [] for build, session in launches}
        for round_number in range(args.rounds + 1):
            shift = round_number % len(launches)  # each launch takes each place in turn
            for number, (build, session) in enumerate(launches[shift:] + launches[:shift]):
                launch = f"r{round_number}-{number}-{sessions[session]}"
                result = launch_once(builds[build], server, work, launch, sessions[session], args.settle)
                if round_number > 0:  # round 0 warms the caches
                    results[build + session].append(result)
        report(results, args, builds, sessions)
    finally:
        if server:
            server.close()
        if manager:
            manager.kill()
            manager.wait()
        shutil.rmtree(work, ignore_errors=True)


def report(results, args, builds, sessions):
    common.print_header("restore_bench", args.rounds,
                        f"memory {args.settle} s after the interface answered, whole process tree")
    medians = common.medians_of(results)
    for name, rounds in results.items():
        m = medians[name]
        print(f"  {name:17} interface painted {m['painted'] * 1000:7.0f} ms   answers {m['responsive'] * 1000:7.0f} ms"
              f"   active tab loaded "
              f"{m['active_load'] * 1000:7.0f} ms   pages asked for {m['pages']:.0f}   PSS {m['pss'] / 1024:7.1f} MiB"
              f"   own {common.mib(m['own'], 7)}   RSS {m['rss'] / 1024:7.1f} MiB   processes {m['processes']:.0f}")
        common.print_rounds("interface answers", rounds, "responsive")
    figures = [("painted", "painted"), ("answers", "responsive"), ("PSS", "pss"), ("own", "own")]
    for build in builds:
        common.print_ratios(f"{build}{args.tabs} tabs/{build}1 tab", medians[f"{build}{args.tabs} tabs"],
                            medians[f"{build}1 tab"], figures)
    for build in (b for b in builds if b):
        for session in sessions:
            common.print_ratios(f"{build}{session}/{session}", medians[build + session], medians[session],
                                figures + [("active tab loaded", "active_load")])


if __name__ == "__main__":
    main()
