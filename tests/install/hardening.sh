#!/bin/sh
# Each program is built as a distribution builds its own: hardening-check (devscripts) finds a
# position-independent executable, the stack protector, fortified functions, read-only
# relocations bound at start, and control-flow protection; it fails when one is missing.
#   tests/install/hardening.sh PROGRAM...
set -eu
# 77: CTest's "skipped"; Debian's devscripts carries the checker, other systems have none.
command -v hardening-check > /dev/null ||
    { echo "SKIPPED: hardening-check is missing (Debian: apt-get install devscripts)" >&2; exit 77; }
# A program carries control-flow protection only when every piece linked into it does, the C
# library's start files too; Debian 12's glibc builds them without it, so no program linked
# there can have it, and the check for it is left out with a word.
options=
start_files=$(${CC:-cc} -print-file-name=Scrt1.o)
if ! readelf -n "$start_files" 2>/dev/null | grep -q IBT; then
    echo "NOTE: control-flow protection not checked: $start_files is built without it" >&2
    options=--nocfprotection
fi
status=0
for program in "$@"; do
    hardening-check $options "$program" || status=1
done
[ $status -eq 0 ] || echo "FAIL: not hardened as above" >&2
exit $status
