#!/usr/bin/env bash
# Runs every test with each nimbrel that a test starts living at another hour: its system clock
# faked (libfaketime) to start at INSTANT, UTC, while the tests, X servers, window managers and
# compositors keep the real one. A test whose outcome hangs on the hour, the date or the zone
# fails here at one instant or another. Example, a moonless night, a dawn and a noon:
#   for t in '2027-01-07 22:30:00' '2027-01-07 07:30:00' '2027-01-07 12:00:00'; do scripts/test-at.sh "$t"; done
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || ! epoch=$(date -u -d "$1" +%s 2>/dev/null); then
  echo "usage: scripts/test-at.sh 'YYYY-MM-DD HH:MM:SS' [ctest options]  (the instant in UTC)" >&2
  exit 2
fi
shift
scripts/setup.sh
lib=$(dpkg -L libfaketime | grep '/libfaketime.so.1$')
wrapper=$PWD/build-test/nimbrel-at
# In the build's folder, so that tests that find the build from the binary's path still do.
export NIMBREL_TEST_BINARY=$wrapper
trap 'NIMBREL_TEST_BINARY= scripts/build-test.sh >/dev/null' EXIT
scripts/build-test.sh
# The start as seconds since 1970, which no zone reads otherwise; the steady clock runs true
# (waits on a faked one hang), and so do files' times (faked, a preference file's change was
# missed by the running wallpaper's watcher when other programs wrote files beside it).
cat >"$wrapper" <<WRAP
#!/bin/sh
export LD_PRELOAD="$lib\${LD_PRELOAD:+:\$LD_PRELOAD}" FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1
export FAKETIME="@$epoch" FAKETIME_FMT=%s
# The sanitizers' runtime is loaded after the preloaded library, which it accepts.
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0"
exec "$PWD/build-test/nimbrel" "\$@"
WRAP
chmod 755 "$wrapper"
echo "test-at: every nimbrel the tests start thinks it is $(date -u -d @"$epoch" '+%Y-%m-%d %H:%M:%S') UTC" >&2
ctest --test-dir build-test --output-on-failure -j "$(nproc)" "$@"
