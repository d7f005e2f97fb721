#!/usr/bin/env bash
# Runs the command line of an installed systemd service as its unit file says, as far as that can
# be done without a service manager, and checks it from a client's side. Run it through
# `unshare -n` as root; it brings lo up itself.
#
#   unit_in_netns.sh UNIT_FILE TOKEN [PROGRAM]
#       the unit's ExecStart, with PROGRAM in place of its program if given, answers
#       /.well-known/acme-challenge/TOKEN on 127.0.0.1:80 with status 200 and the bytes of the file
#       TOKEN beside the program, writes one line for that request to standard error and besides
#       it only that it serves without a desktop, then ends with 0 on SIGTERM.
#
# Taken from the unit: its user (User=, or for DynamicUser= a user and group number of systemd's
# dynamic range that nobody has), no supplementary groups; AmbientCapabilities= as the only
# capabilities, CapabilityBoundingSet= as the bounding set, NoNewPrivileges=; the environment
# (a service manager's own, with a DISPLAY and a WAYLAND_DISPLAY that UnsetEnvironment= must take
# away, then Environment=); RuntimeDirectory= with its mode, for %t; LimitNOFILE=.
set -euo pipefail

readonly StartWaitTenthsS=100
readonly EndWaitTenthsS=100
# systemd's range for DynamicUser= (systemd.exec(5)).
readonly DynamicFirstId=61184 DynamicLastId=65519

unit=$1 token=$2 program_override=${3:-}

fail() {
  echo "FAIL: $*" >&2
  if [[ -n ${log:-} && -s $log ]]; then
    echo "--- program's standard error:" >&2
    cat "$log" >&2
  fi
  exit 1
}

# The values of KEY in the unit's [Service] section, one a line, in order.
service_values() {
  awk -v key="$1" '
    /^\[/ { in_service = ($0 == "[Service]") }
    in_service && index($0, key "=") == 1 { print substr($0, length(key) + 2) }
  ' "$unit"
}
service_value() { service_values "$1" | tail -n 1; }
is_yes() { [[ $1 =~ ^(yes|true|on|1)$ ]]; }

# "CAP_A CAP_B" as setpriv names them: "+a,+b".
setpriv_caps() {
  local cap list=
  for cap in $1; do
    cap=${cap,,}
    list+=${list:+,}+${cap#cap_}
  done
  echo "$list"
}

read -ra command <<<"$(service_value ExecStart)"
((${#command[@]} > 0)) || fail "$unit has no ExecStart="
[[ ${command[0]} == /* ]] || fail "ExecStart= starts with '${command[0]}'; this runs a plain absolute path only"
[[ -z $program_override ]] || command[0]=$program_override
program=${command[0]}
challenge_file=$(dirname "$program")/$token
[[ -f $challenge_file ]] || fail "$challenge_file is missing"

work=$(mktemp -d)
chmod 755 "$work"
log=$work/stderr
pid=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if is_yes "$(service_value DynamicUser)"; then
  uid=
  for ((id = DynamicFirstId; id <= DynamicLastId; id++)); do
    if ! getent passwd "$id" >/dev/null && ! getent group "$id" >/dev/null; then
      uid=$id
      break
    fi
  done
  [[ -n $uid ]] || fail "no free number in systemd's dynamic user range"
  gid=$uid
else
  user=$(service_value User)
  [[ -n $user ]] || fail "$unit names neither User= nor DynamicUser=yes: it would run as root"
  uid=$(id -u "$user") gid=$(id -g "$user")
fi

runtime_root=$work/run
mkdir -m 755 "$runtime_root"
runtime_mode=$(service_value RuntimeDirectoryMode)
for folder in $(service_value RuntimeDirectory); do
  mkdir -m "${runtime_mode:-0755}" "$runtime_root/$folder"
  chown "$uid:$gid" "$runtime_root/$folder"
done

environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
  DISPLAY=:99 WAYLAND_DISPLAY=wayland-99)
for name in $(service_values UnsetEnvironment); do
  for i in "${!environment[@]}"; do
    [[ ${environment[i]%%=*} != "$name" ]] || unset 'environment[i]'
  done
done
while read -ra assignments; do
  for assignment in "${assignments[@]}"; do
    environment+=("${assignment//%t/$runtime_root}")
  done
done < <(service_values Environment)

ambient=$(setpriv_caps "$(service_value AmbientCapabilities)")
bounding=$(setpriv_caps "$(service_value CapabilityBoundingSet)")
run_as=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
[[ -z $ambient ]] || run_as+=(--inh-caps="$ambient" --ambient-caps="$ambient")
[[ -z $bounding ]] || run_as+=(--bounding-set=-all,"$bounding")
if is_yes "$(service_value NoNewPrivileges)"; then run_as+=(--no-new-privs); fi
limits=()
open_files=$(service_value LimitNOFILE)
[[ -z $open_files ]] || limits=(prlimit --nofile="$open_files:$open_files" --)

ip link set lo up
cd /
env -i "${environment[@]}" "${limits[@]}" "${run_as[@]}" "${command[@]}" 2>"$log" </dev/null &
pid=$!
echo "     ran as $uid:$gid: env -i ${environment[*]} ${limits[*]} ${run_as[*]} ${command[*]}"

url=http://127.0.0.1/.well-known/acme-challenge/$token
status=
for ((i = 0; i < StartWaitTenthsS; i++)); do
  if status=$(curl -sS --max-time 5 -o "$work/body" -w '%{http_code}' "$url" 2>/dev/null); then
    break
  fi
  status=
  kill -0 "$pid" 2>/dev/null || fail "the program ended before it served $url"
  sleep 0.1
done
[[ -n $status ]] || fail "no answer from $url within $((StartWaitTenthsS / 10)) s"
[[ $status == 200 ]] || fail "$url answered with status $status, expected 200"
cmp -s "$work/body" "$challenge_file" || fail "$url answered other bytes than $challenge_file holds"

kill -TERM "$pid"
for ((i = 0; i < EndWaitTenthsS; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end within $((EndWaitTenthsS / 10)) s"
rc=0
wait "$pid" || rc=$?
pid=
[[ $rc == 0 ]] || fail "the program ended with $rc after SIGTERM, expected 0"

# One request, one line of the request log; besides it only the program's own word that it runs
# without a desktop because DISPLAY is not set (the unit took away the manager's), and nothing
# from Qt.
readonly NoDesktopLine="challenge-tray: no desktop (DISPLAY is not set): serving without an icon"
request_lines=$(grep -cv '^challenge-tray: ' "$log" || true)
[[ $request_lines == 1 ]] || fail "standard error holds $request_lines request lines, expected 1"
grep -qE "^[^ ]+ 127\.0\.0\.1 GET /\.well-known/acme-challenge/$token 200 " "$log" ||
  fail "the request line does not log GET /.well-known/acme-challenge/$token 200 from 127.0.0.1"
if grep '^challenge-tray: ' "$log" | grep -qvxF "$NoDesktopLine"; then
  fail "standard error holds more than the request line and '$NoDesktopLine'"
fi
grep -qxF "$NoDesktopLine" "$log" || fail "standard error lacks '$NoDesktopLine'"
echo "     its standard error: $(paste -sd '|' "$log")"
echo "served $url as $uid:$gid with the unit's capabilities, logged it and ended with 0 on SIGTERM"
