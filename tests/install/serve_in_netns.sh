#!/usr/bin/env bash
# Starts an installed challenge-tray inside a fresh network namespace and checks it from a
# client's side. Run it through `unshare -n` (as root) or `unshare -r -n`; it brings lo up itself.
#
#   serve_in_netns.sh [--user NAME] serve LAUNCHER WORKDIR TOKEN EXPECTED
#       the program, started as LAUNCHER from WORKDIR, answers
#       /.well-known/acme-challenge/TOKEN on 127.0.0.1:80 with EXPECTED, then ends with 0 on SIGTERM.
#   serve_in_netns.sh [--user NAME] hook LAUNCHER WORKDIR HOOK TOKEN VALIDATION
#       once the program answers on port 80, HOOK, run as root as certbot runs it, writes
#       VALIDATION for TOKEN where the program serves it; the program answers it, then ends with 0
#       on SIGTERM. The file stays.
#   serve_in_netns.sh [--user NAME] refused LAUNCHER WORKDIR
#       the program cannot bind port 80: it ends with 1 and reports the bind failure.
#
# With --user the program runs as that user (group nogroup, no supplementary groups). No desktop
# is given, so the program runs headless and writes its boxes to standard error.
set -euo pipefail

readonly StartWaitTenthsS=100
readonly EndWaitTenthsS=100
# Refused for lack of the right: the report says so and gives the command that grants it.
readonly BindFailureText="Could not bind socket. Permission denied: "
readonly GrantCommandText="  sudo setcap cap_net_bind_service=+ep "

user=
if [[ ${1:-} == --user ]]; then
  user=$2
  shift 2
fi
mode=$1 launcher=$2 workdir=$3

ip link set lo up

log=$(mktemp)
# Qt makes a runtime folder when XDG_RUNTIME_DIR is unset; give it one that goes with the test.
runtime_dir=$(mktemp -d)
[[ -z $user ]] || chown "$user" "$runtime_dir"
pid=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$log" "$runtime_dir"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- program's standard error:" >&2
  cat "$log" >&2
  exit 1
}

run_as=()
if [[ -n $user ]]; then
  run_as=(setpriv --reuid="$user" --regid=nogroup --clear-groups)
fi

# Waits up to EndWaitTenthsS for the program to end and sets rc to its exit code.
await_exit() {
  local i
  for ((i = 0; i < EndWaitTenthsS; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program did not end within $((EndWaitTenthsS / 10)) s"
  fi
  rc=0
  wait "$pid" || rc=$?
  pid=
}

cd "$workdir"
env -u DISPLAY -u WAYLAND_DISPLAY HOME=/nonexistent XDG_RUNTIME_DIR="$runtime_dir" \
  "${run_as[@]}" "$launcher" 2>"$log" &
pid=$!

# Waits up to StartWaitTenthsS for an answer of 200 from $1 and puts its body into `body`.
await_body() {
  local url=$1 i
  body=
  for ((i = 0; i < StartWaitTenthsS; i++)); do
    if body=$(curl -fsS --max-time 5 "$url" 2>/dev/null); then
      return 0
    fi
    body=
    kill -0 "$pid" 2>/dev/null || fail "the program ended before it served $url"
    sleep 0.1
  done
  fail "no answer from $url within $((StartWaitTenthsS / 10)) s"
}

# Waits up to StartWaitTenthsS until port 80 answers at all.
await_listening() {
  local i
  for ((i = 0; i < StartWaitTenthsS; i++)); do
    curl -s -o /dev/null --max-time 5 http://127.0.0.1/ && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before it listened on port 80"
    sleep 0.1
  done
  fail "nothing answered on port 80 within $((StartWaitTenthsS / 10)) s"
}

end_with_sigterm() {
  kill -TERM "$pid"
  await_exit
  [[ $rc == 0 ]] || fail "the program ended with $rc after SIGTERM, expected 0"
}

case $mode in
serve)
  token=$4 expected=$5
  url=http://127.0.0.1/.well-known/acme-challenge/$token
  await_body "$url"
  [[ $body == "$expected" ]] || fail "$url answered '$body', expected '$expected'"
  end_with_sigterm
  echo "served $url as ${user:-$(id -un)} and ended with 0 on SIGTERM"
  ;;
hook)
  hook=$4 token=$5 validation=$6
  url=http://127.0.0.1/.well-known/acme-challenge/$token
  await_listening
  env -u CHALLENGE_TRAY_DIR CERTBOT_TOKEN="$token" CERTBOT_VALIDATION="$validation" \
    "$hook" auth || fail "the hook's auth failed"
  await_body "$url"
  [[ $body == "$validation" ]] || fail "$url answered '$body', expected '$validation'"
  end_with_sigterm
  echo "the hook wrote $token where the program of ${user:-$(id -un)} serves it"
  ;;
refused)
  await_exit
  [[ $rc == 1 ]] || fail "the program ended with $rc, expected 1 (bind failure)"
  grep -qF "$BindFailureText" "$log" || fail "standard error lacks '$BindFailureText'"
  grep -qF "$GrantCommandText" "$log" || fail "standard error lacks '$GrantCommandText'"
  echo "refused port 80 as ${user:-$(id -un)}: exit code 1 and the bind failure reported"
  ;;
*)
  fail "unknown mode '$mode'"
  ;;
esac
