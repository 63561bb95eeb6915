#!/bin/sh
# Each program is built as a distribution builds its own: hardening-check (devscripts) finds a
# position-independent executable, the stack protector, fortified functions, read-only
# relocations bound at start, and control-flow protection; it fails when one is missing.
#   tests/install/hardening.sh PROGRAM...
set -eu
command -v hardening-check > /dev/null || { echo "FAIL: hardening-check is missing (devscripts)" >&2; exit 1; }
status=0
for program in "$@"; do
    hardening-check "$program" || status=1
done
[ $status -eq 0 ] || echo "FAIL: not hardened as above" >&2
exit $status
