#!/usr/bin/env python3
"""Launch to first page, and memory, of the browser beside a bare WebKitGTK program.

Both open the same page served on 127.0.0.1; "first page" is the moment the page reports its
load event to this script's server. Rounds alternate which program goes first, after one
warm-up round of each. Memory (PSS, RSS and the tree's own pages, see tree_memory) is summed
over the whole process tree a moment after the load. The browser starts as it does every day,
with a profile that has been through the first-run introduction; --first-run measures the start
that shows it instead. Builds what it needs and runs itself under Xvfb:
    bench/startup/launch_bench.py [--rounds N] [--settle SECONDS] [--first-run] [--no-build]
                                  [--browser PATH] [--compare PATH]...
--compare adds another build of the browser (an older one, say) to the same rotated rounds, so
that before and after are measured in one run; given more than once, the builds are
"compared1", "compared2" and so on.
"""

import argparse
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup_common as common  # noqa: E402

TIMEOUT = 60


def launch_once(name, command_for, server, work, launch, settle):
    home = os.path.join(work, launch)
    url = server.url(launch)
    run = common.Launched(command_for(url, home), home)
    try:
        loaded = server.wait_loaded(launch, 0, run.start + TIMEOUT)
        if loaded is None:
            sys.exit(f"launch_bench: {name} did not load its page in {TIMEOUT} s:\n{run.output()}")
        requested = server.requested_at(launch, 0)
        time.sleep(settle)
        memory = common.tree_memory(run.process.pid)
    finally:
        run.stop()
        shutil.rmtree(home, ignore_errors=True)
    return {"request": requested - run.start, "load": loaded - run.start, **memory}


def browser_profile(home, first_run):
    """The browser's profile folder; unless first_run, one that has seen the introduction."""
    profile = os.path.join(home, "profile")
    if not first_run:
        os.makedirs(profile)
        with open(os.path.join(profile, "settings.json"), "w") as settings:
            json.dump({"onboarded": True}, settings)
    return profile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--settle", type=float, default=1.5, help="seconds between load and memory")
    parser.add_argument("--first-run", action="store_true", help="a new profile: the introduction shows")
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--browser", help="an already built korvel-browser to measure instead")
    parser.add_argument("--compare", action="append", default=[],
                        help="another korvel-browser measured in the same rounds (may be repeated)")
    args = parser.parse_args()
    common.ensure_display([os.path.abspath(__file__)] + sys.argv[1:])

    work = common.temporary_folder()
    manager = None
    server = None
    try:
        browser = common.build_browser(args.no_build, args.browser)
        bare = common.build_bare(work)
        manager = common.start_window_manager()
        server = common.PageServer()
        programs = {
            "bare": lambda url, home: [bare, url, os.path.join(home, "webview")],
            "browser": lambda url, home: [browser, "--profile", browser_profile(home, args.first_run), url],
        }
        for number, path in enumerate(args.compare, 1):
            other = os.path.abspath(path)
            name = "compared" if len(args.compare) == 1 else f"compared{number}"
            programs[name] = (lambda other: lambda url, home: [other, "--profile", browser_profile(home, args.first_run),
                                                               url])(other)
        results = {name: [] for name in programs}
        for round_number in range(args.rounds + 1):
            names = list(programs)
            shift = round_number % len(names)  # each program takes each place in turn
            order = names[shift:] + names[:shift]
            for name in order:
                result = launch_once(name, programs[name], server, work, f"{name}-{round_number}", args.settle)
                if round_number > 0:  # round 0 warms the caches
                    results[name].append(result)
        report(results, args)
    finally:
        if server:
            server.close()
        if manager:
            manager.kill()
            manager.wait()
        shutil.rmtree(work, ignore_errors=True)


def report(results, args):
    start = "first run" if args.first_run else "onboarded profile"
    common.print_header("launch_bench", args.rounds,
                        f"{start}; memory {args.settle} s after the load event, whole process tree")
    medians = common.medians_of(results)
    for name, rounds in results.items():
        m = medians[name]
        print(f"  {name:8} first request {m['request'] * 1000:7.0f} ms   load event {m['load'] * 1000:7.0f} ms"
              f"   PSS {m['pss'] / 1024:6.1f} MiB   own {common.mib(m['own'])}   RSS {m['rss'] / 1024:6.1f} MiB"
              f"   processes {m['processes']:.0f}")
        common.print_rounds("load events", rounds, "load")
    for name in (n for n in medians if n != "bare"):
        common.print_ratios(f"{name}/bare", medians[name], medians["bare"],
                            [("load", "load"), ("PSS", "pss"), ("own", "own"), ("RSS", "rss")])
    if os.environ.get("KV_BENCH_JSON"):
        print(json.dumps(medians))


if __name__ == "__main__":
    main()
