#!/bin/bash
# The web build's figures in headless Chromium, the page served by the native score server:
# download size (gzip as the server sends it, brotli beside it), time from navigation to the first
# frame, frames a second while playing, a replay watched at 16x and played as fast as it goes
# against real time, its cost against the native runner, with the machine's load.
#   bench/web_figures.sh [NATIVE_BUILD] [WEB_BUILD]     (after make web-test; needs chromium and node)
set -eu
NATIVE=${1:-build}
WEB=${2:-build-web}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
node "$(dirname "$0")/../web/test/browser_test.mjs" --web "$WEB" --native "$NATIVE" --out "$OUT" | grep -E '^figures|passed'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
