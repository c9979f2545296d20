#!/usr/bin/env bash
# scripts/test, scripts/fuzz and scripts/bench hand their job count (-j N, -jN, LUMIVEX_JOBS,
# else the CPUs) to the build, and refuse one that is not a positive number. Checked on what
# each prints with --dry-run, which runs nothing.
#   job_count_test.sh SOURCE_DIR
set -u
cd "$1" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_line DESCRIPTION PATTERN COMMAND...: one line of the command's output matches PATTERN.
expect_line() {
  local what=$1 pattern=$2
  shift 2
  local output
  output=$("$@" 2>&1) || { fail "$what: exit status $? ($output)"; return; }
  grep -Eq -- "$pattern" <<<"$output" || fail "$what: no line matching '$pattern' in: $output"
}

# expect_refused DESCRIPTION COMMAND...: exit status 2 and a line naming -j.
expect_refused() {
  local what=$1
  shift
  local output status
  output=$("$@" 2>&1)
  status=$?
  [ $status -eq 2 ] || fail "$what: exit status $status, expected 2 ($output)"
  grep -q -- "-j and LUMIVEX_JOBS take a number of jobs" <<<"$output" || fail "$what: $output"
}

cpus=$(nproc)
# The build folder and job count are read from the environment too: a caller's own must not
# move the lines looked for.
unset LUMIVEX_JOBS LUMIVEX_BUILD_ROOT
for form in "-j 3" "-j3"; do
  # shellcheck disable=SC2086
  expect_line "scripts/test $form build" "^\+ cmake --build build/test-host-release -j 3$" \
    scripts/test --dry-run $form host-release
  # shellcheck disable=SC2086
  expect_line "scripts/test $form ctest" "^\+ ctest .* -j 3 " scripts/test --dry-run $form host-release
  # shellcheck disable=SC2086
  expect_line "scripts/fuzz $form build" "^\+ cmake --build .*/fuzz -j 3$" scripts/fuzz --dry-run $form 5
  # shellcheck disable=SC2086
  expect_line "scripts/fuzz $form at once" "at most 3 harnesses at once" scripts/fuzz --dry-run $form 5
  # shellcheck disable=SC2086
  expect_line "scripts/bench $form build" "^\+ cmake --build .* -j 3 --target" scripts/bench --dry-run $form
done
expect_line "LUMIVEX_JOBS for scripts/test" "^\+ cmake --build build/test-aarch64 -j 5$" \
  env LUMIVEX_JOBS=5 scripts/test --dry-run aarch64
expect_line "LUMIVEX_JOBS for scripts/fuzz" "^\+ cmake --build .*/fuzz -j 5$" \
  env LUMIVEX_JOBS=5 scripts/fuzz --dry-run 5
expect_line "LUMIVEX_JOBS for scripts/bench" "^\+ cmake --build .* -j 5 --target" \
  env LUMIVEX_JOBS=5 scripts/bench --dry-run
expect_line "-j over LUMIVEX_JOBS" "^\+ cmake --build build/test-host-tsan -j 2$" \
  env LUMIVEX_JOBS=5 scripts/test --dry-run -j 2 host-tsan
expect_line "the CPUs by default" "^\+ cmake --build build/test-host-release -j $cpus$" \
  scripts/test --dry-run host-release
expect_line "the CPUs by default (bench)" "^\+ cmake --build .* -j $cpus --target" \
  scripts/bench --dry-run
for bad in 0 x -1 ""; do
  expect_refused "scripts/test -j '$bad'" scripts/test --dry-run -j "$bad" host-release
  expect_refused "scripts/fuzz -j '$bad'" scripts/fuzz --dry-run -j "$bad" 5
  expect_refused "scripts/bench -j '$bad'" scripts/bench --dry-run -j "$bad"
done
expect_refused "LUMIVEX_JOBS=none" env LUMIVEX_JOBS=none scripts/test --dry-run host-release

[ $failures -eq 0 ] && echo "all job counts reach the build"
exit $((failures > 0))
