#!/usr/bin/env bash
# Times the browser's self-test (`korvel-browser --smoke-test --profile <fresh folder>`) as a
# whole process beside the minimal one-web-view program, median of RUNS runs each (at least 5),
# and prints both medians and their ratio. Runs itself under xvfb-run when there is no display.
#   bench/startup/time_startup.sh [BUILD_DIR]      (default: build/default)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/default}"
runs="${RUNS:-5}"
if [ "$runs" -lt 5 ]; then runs=5; fi
browser="$build/src/main/korvel-browser"
minimal="$build/bench/startup/bench_minimal_webview"

for program in "$browser" "$minimal"; do
  if [ ! -x "$program" ]; then
    echo "time_startup: $program is missing; build it first (scripts/build default)" >&2
    exit 1
  fi
done

if [ -z "${DISPLAY:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "time_startup: no display and no xvfb-run" >&2
    exit 1
  fi
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
if [ "$(id -u)" -eq 0 ]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi
export WEBKIT_DISABLE_DMABUF_RENDERER=1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
page="$work/page.html"
printf '<!doctype html><title>minimal</title><p>ready</p>\n' > "$page"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Prints the wall time of one run in milliseconds; a failed run stops the script.
time_once() {
  local start end
  start="$(now_ms)"
  if ! "$@" >"$work/out.log" 2>&1; then
    echo "time_startup: run failed: $*" >&2
    tail -20 "$work/out.log" >&2
    exit 1
  fi
  end="$(now_ms)"
  echo $(( end - start ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

browser_times=()
minimal_times=()
for i in $(seq 1 "$runs"); do
  browser_times+=("$(time_once "$browser" --smoke-test --profile "$work/profile-$i")")
  minimal_times+=("$(time_once "$minimal" "file://$page")")
done

browser_median="$(printf '%s\n' "${browser_times[@]}" | median)"
minimal_median="$(printf '%s\n' "${minimal_times[@]}" | median)"
echo "korvel-browser --smoke-test: ${browser_times[*]} ms (median $browser_median ms)"
echo "minimal web view:            ${minimal_times[*]} ms (median $minimal_median ms)"
awk -v a="$browser_median" -v b="$minimal_median" 'BEGIN { printf "ratio: %.2f\n", (b > 0 ? a / b : 0) }'
