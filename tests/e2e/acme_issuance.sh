#!/bin/bash
# End-to-end issuance: a real ACME authority (pebble) validates HTTP-01 against
# the real program on port 80, and real clients get one certificate for two
# names each: certbot with our hook, and lego writing into a webroot whose
# .well-known/acme-challenge is a symlink to the program's folder. Everything
# runs on loopback inside network and process namespaces of its own, so port 80
# clashes with nothing and every process started here dies with the namespace
# at the latest.
#
# usage: acme_issuance.sh 4|6 <challenge-tray executable> <certbot hook>
# Exit code 0 passed, 77 skipped (no IPv6 in this kernel), anything else failed.
set -euo pipefail

readonly SkipExitCode=77
readonly StartWaitS=20
readonly StopWaitS=10
readonly CertbotTimeoutS=60
readonly IssuanceTimeoutS=45
readonly Names=(example.com www.example.com)

family=${1-}
program=${2-}
hook=${3-}
if [[ $family != [46] || ! -x $program || ! -x $hook ]]; then
  echo "usage: $0 4|6 <challenge-tray executable> <certbot hook>" >&2
  exit 2
fi
program=$(realpath -- "$program")
hook=$(realpath -- "$hook")

if [[ ${CTRAY_E2E_INSIDE-} != "$family" ]]; then
  for tool in pebble pebble-challtestsrv certbot lego openssl curl ip ss unshare pgrep; do
    command -v "$tool" >/dev/null || {
      echo "missing tool: $tool (run scripts/install-deps)" >&2
      exit 1
    }
  done
  userns=()
  [[ $(id -u) -eq 0 ]] || userns=(--user --map-root-user)
  # --kill-child: if the test is killed from outside, the namespace goes too.
  CTRAY_E2E_INSIDE=$family exec unshare "${userns[@]}" --net --pid --fork --mount-proc \
    --kill-child -- "$BASH" "$0" "$@"
fi

# From here on this shell is the first process of its own namespaces.
ip link set lo up
if [[ $family == 6 && $(ip -6 addr show dev lo) != *::1/128* ]]; then
  echo "SKIP: this kernel offers no IPv6 on loopback"
  exit "$SkipExitCode"
fi
if [[ $family == 4 ]]; then
  url_host=127.0.0.1 wildcard=0.0.0.0 dns_v4=127.0.0.1 dns_v6=''
else
  url_host='[::1]' wildcard='[::]' dns_v4='' dns_v6=::1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ctray-e2e-ipv$family.XXXXXX")
declare -A pid_of=()
failures=0
# shellcheck source=acme_lab.bash
source "$(dirname -- "$(realpath -- "$0")")/acme_lab.bash"

finish() {
  local rc=$? name
  trap - EXIT
  for name in "${!pid_of[@]}"; do stop "$name"; done
  if ((rc != 0 || failures != 0)); then
    for log in "$tmp"/*.log "$tmp"/run-*/certbot.out "$tmp"/lego.out; do show_log "$log"; done
  fi
  rm -rf -- "$tmp"
  ((failures == 0)) || exit 1
  exit "$rc"
}
trap finish EXIT

start_authority() {
  # A DNS server only: every name resolves to the loopback address of the
  # family under test, the other family has no address; its challenge
  # servers are off, so nothing else wants port 80.
  start dns pebble-challtestsrv -dns01 127.0.0.1:8053 -http01 '' -https01 '' -tlsalpn01 '' \
    -management 127.0.0.1:8055 -defaultIPv4 "$dns_v4" -defaultIPv6 "$dns_v6"
  wait_listening dns u 127.0.0.1:8053
  if [[ $family == 4 ]]; then
    answers='Answering A queries with 127.0.0.1' blank='Answering AAAA queries'
  else
    answers='Answering AAAA queries with ::1' blank='Answering A queries'
  fi
  if ! grep -q "$answers" "$tmp/dns.log" || grep -q "$blank" "$tmp/dns.log"; then
    die "the DNS server does not answer with the IPv$family loopback address only"
  fi

  start_pebble 127.0.0.1:8053
}

# The program as it would be installed: alone in a folder of its own, started
# from another working directory.
start_program() {
  mkdir "$tmp/program" "$tmp/elsewhere"
  mkdir -m 0700 "$tmp/runtime"
  cp -- "$program" "$tmp/program/challenge-tray"
  # No desktop: the program runs without its icon. Qt's runtime folder goes
  # into the test's folder rather than /tmp.
  start program env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -C "$tmp/elsewhere" \
    XDG_RUNTIME_DIR="$tmp/runtime" "$tmp/program/challenge-tray"
  wait_listening program t "$wildcard:80"
  curl -gfsS --max-time 5 -o /dev/null "http://$url_host/" || die "the program does not answer on http://$url_host/"
}

program_folder_is_clean() {
  local content
  content=$(ls -A "$tmp/program")
  [[ $content == challenge-tray ]] || fail "the program's folder holds more than the program after $1: ${content//$'\n'/ }"
}

# Runs certbot for the two names with the given auth hook command. The hook
# finds the program's folder through the running program, as it does on a
# desktop where nothing tells it the folder.
run_certbot() {
  local run=$1 auth_hook=$2 args=()
  mkdir "$tmp/$run"
  local name
  for name in "${Names[@]}"; do args+=(-d "$name"); done
  env -u CHALLENGE_TRAY_DIR REQUESTS_CA_BUNDLE="$tmp/tls/ca.pem" timeout "$CertbotTimeoutS" \
    certbot certonly --non-interactive --agree-tos --register-unsafely-without-email \
    --server https://localhost:14000/dir --issuance-timeout "$IssuanceTimeoutS" \
    --config-dir "$tmp/$run/config" --work-dir "$tmp/$run/work" --logs-dir "$tmp/$run/logs" \
    --manual --preferred-challenges http \
    --manual-auth-hook "$auth_hook" --manual-cleanup-hook "$(printf '%q' "$hook") cleanup" \
    --cert-name e2e "${args[@]}" >"$tmp/$run/certbot.out" 2>&1
}

pebble_log_since() { tail -n "+$(($1 + 1))" "$tmp/pebble.log"; }
pebble_log_lines() { wc -l <"$tmp/pebble.log"; }

# Pebble's log since the mark shows one valid HTTP-01 validation per name,
# each fetched from the program on port 80.
check_validations() {
  local client=$1 mark=$2 valid fetched
  valid=$(pebble_log_since "$mark" | grep -c 'set VALID by completed challenge' || true)
  ((valid == ${#Names[@]})) || fail "$client: pebble's log shows $valid valid validations, not ${#Names[@]}"
  fetched=$(pebble_log_since "$mark" | grep -c 'Attempting to validate w/ HTTP: http://.*:80/.well-known/acme-challenge/' || true)
  ((fetched >= ${#Names[@]})) || fail "$client: pebble's log shows $fetched HTTP-01 fetches"
}

# The certificate names every name and chains to the root of this very pebble,
# which makes new roots on every start.
check_certificate() {
  local client=$1 cert=$2 names name what verdict
  if [[ ! -s $cert ]]; then
    fail "$client left no certificate"
    return
  fi
  names=$(openssl x509 -in "$cert" -noout -ext subjectAltName)
  for name in "${Names[@]}"; do
    grep -q "DNS:$name\(,\|$\)" <<<"$names" || fail "$client: the certificate does not name $name: $names"
  done
  for what in roots intermediates; do
    curl -fsS --max-time 10 --cacert "$tmp/tls/ca.pem" -o "$tmp/$what.pem" \
      "https://localhost:15000/$what/0" || fail "cannot fetch pebble's $what"
  done
  # The leaf alone: a client may store the chain with it.
  openssl x509 -in "$cert" -out "$tmp/leaf.pem"
  verdict=$(openssl verify -CAfile "$tmp/roots.pem" -untrusted "$tmp/intermediates.pem" "$tmp/leaf.pem" 2>&1) ||
    fail "$client: the certificate does not chain to pebble's root: $verdict"
  echo "$client: ${cert#"$tmp"/} chains to pebble's root"
}

# lego with a webroot, as for any web server: it writes each challenge file into
# <webroot>/.well-known/acme-challenge/, here a symlink to the program's folder.
run_lego() {
  local args=() name
  for name in "${Names[@]}"; do args+=(-d "$name"); done
  mkdir -p "$tmp/webroot/.well-known"
  ln -s "$tmp/program" "$tmp/webroot/.well-known/acme-challenge"
  LEGO_CA_CERTIFICATES="$tmp/tls/ca.pem" timeout "$CertbotTimeoutS" \
    lego --server https://localhost:14000/dir --accept-tos --email e2e@example.com \
    --path "$tmp/lego" --http --http.webroot "$tmp/webroot" "${args[@]}" run >"$tmp/lego.out" 2>&1
}

say "IPv$family: throw-away TLS files for pebble"
make_tls_files
say "IPv$family: DNS server and pebble"
start_authority
grep -q 'Disabling VA challenge requests' "$tmp/pebble.log" && die "pebble does not really validate"
say "IPv$family: program copy in $tmp/program, started from $tmp/elsewhere"
start_program

say "IPv$family: a hook that writes the wrong content must make issuance fail"
mark=$(pebble_log_lines)
if run_certbot run-wrong "env CERTBOT_VALIDATION=not-the-key-authorization $(printf '%q' "$hook") auth"; then
  fail "certbot succeeded although the hook wrote the wrong content"
fi
grep -q 'key authorization file from the server did not match' "$tmp/run-wrong/certbot.out" ||
  fail "certbot did not fail on the wrong key authorization"
[[ $(pebble_log_since "$mark") == *'set INVALID by completed challenge'* ]] ||
  fail "pebble's log shows no invalid validation for the wrong content"
[[ ! -e $tmp/run-wrong/config/live/e2e/cert.pem ]] || fail "a certificate was issued for the wrong content"
program_folder_is_clean "the failed run"

say "IPv$family: issuance with the hook"
mark=$(pebble_log_lines)
run_certbot run-good "$(printf '%q' "$hook") auth" || fail "certbot failed (exit $?)"
check_validations certbot "$mark"
program_folder_is_clean "the cleanup hook"
for name in "${Names[@]}"; do
  asked=$(curl -fsS --max-time 5 -X POST -d "{\"host\":\"$name\"}" \
    http://127.0.0.1:8055/dns-request-history) || true
  [[ $asked == *"\"Name\": \"$name.\","* ]] || fail "pebble did not look up $name in the test's DNS server"
done
check_certificate certbot "$tmp/run-good/config/live/e2e/cert.pem"

say "IPv$family: issuance with lego through a webroot symlink"
mark=$(pebble_log_lines)
run_lego || fail "lego failed (exit $?)"
check_validations lego "$mark"
[[ -L $tmp/webroot/.well-known/acme-challenge ]] || fail "lego replaced the webroot symlink"
program_folder_is_clean "lego's cleanup"
check_certificate lego "$tmp/lego/certificates/${Names[0]}.crt"

say "IPv$family: stopping the program with SIGTERM"
stop program
((stopped_status == 0)) || fail "the program ended with exit code $stopped_status after SIGTERM, not 0"
stop pebble
stop dns
if ((failures == 0)); then say "IPv$family: PASS"; fi
