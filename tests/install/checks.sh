# shellcheck shell=bash
# Sourced by the install tests: named checks that count their failures instead of stopping.
failures=0

# check WHAT COMMAND...: runs COMMAND and reports WHAT as ok or FAIL.
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what" >&2
    failures=$((failures + 1))
  fi
}

# Ends the test: non-zero when any check failed.
finish_checks() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
}
