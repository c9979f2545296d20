#!/usr/bin/env bash
# scripts/setup (which scripts/demo runs first) lets the package manager's own lines through, so
# a fresh install shows how far it is instead of staying silent for a minute. Checked with a
# package manager of this test's own on PATH that reports every package missing and prints one
# progress line per command; nothing is installed.
#   setup_progress_test.sh SOURCE_DIR
set -u
source_dir=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$stubs/dpkg" <<'STUB'
#!/bin/sh
exit 0
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "stub apt-get progress: $1"
STUB
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$stubs"/*
output=$(PATH="$stubs:$PATH" bash "$source_dir/scripts/setup" demo 2>&1)
status=$?
failures=0
[ $status -eq 0 ] || { echo "FAIL: scripts/setup demo exited $status: $output"; failures=1; }
for step in update install; do
  grep -qx "stub apt-get progress: $step" <<<"$output" ||
    { echo "FAIL: the package manager's '$step' line did not show: $output"; failures=1; }
done
grep -q "setup (demo): installing .*libavformat-dev" <<<"$output" ||
  { echo "FAIL: no line naming what is installed: $output"; failures=1; }
[ $failures -eq 0 ] && echo "ok: the package manager's lines show"
exit $failures
